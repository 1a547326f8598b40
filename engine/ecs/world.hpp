#pragma once
// The world: entities, their components, resources, messages and the command queue, plus the
// change-detection context of the system that is running.
//
// Components live in tables (one per set of component types, see table.hpp) or, for types
// marked sparse, in sparse sets (see component.hpp). Adding or removing a table component
// moves the entity's row to another table, so references into components and running
// queries are invalidated by structural changes: make those through commands while a query
// runs.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/ecs/commands.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/hooks.hpp"
#include "engine/ecs/messages.hpp"
#include "engine/ecs/mut.hpp"
#include "engine/ecs/sparse_set.hpp"
#include "engine/ecs/table.hpp"
#include "engine/ecs/tick.hpp"
#include "engine/ecs/type_info.hpp"

namespace engine {

template <class... Terms>
class Query;

// Names the read position of `World::removed<C>()` in a system's locals.
template <class C>
struct Removed;

// What a running system carries between runs: its name, the tick of its previous run (the
// reference for change detection) and its local values.
struct SystemContext {
  std::string name;
  Tick last_run = 0;
  std::unordered_map<uint32_t, std::shared_ptr<void>> locals;
};

namespace detail {
[[noreturn]] void missing_resource(std::string_view type, std::string_view system);
[[noreturn]] void unregistered_message(std::string_view type, std::string_view system);

template <class... C>
constexpr bool distinct_types() {
  if constexpr (sizeof...(C) < 2) {
    return true;
  } else {
    return []<class First, class... Rest>(std::type_identity<First>, std::type_identity<Rest>...) {
      return (!std::is_same_v<First, Rest> && ...) && distinct_types<Rest...>();
    }(std::type_identity<C>{}...);
  }
}

// Where an entity's table components are.
struct EntityLocation {
  uint32_t table = 0;
  uint32_t row = 0;
};
}  // namespace detail

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- entities ----
  template <class... C>
  Entity spawn(C... components) {
    Entity entity = reserve_entity();
    if constexpr (sizeof...(C) > 0) {
      insert(entity, std::move(components)...);
    } else {
      place_reserved(entity);
    }
    return entity;
  }
  // Removes the entity and its components; its children stay, without a parent.
  bool despawn(Entity entity);
  // Removes the entity and all its descendants.
  bool despawn_recursive(Entity entity);
  // An entity id valid at once, for commands: it takes its place with its first insert, or
  // with `place_reserved` (until then queries do not see it).
  Entity reserve_entity() {
    Entity entity = entities_.allocate();
    if (locations_.size() <= entity.index) locations_.resize(entity.index + 1);
    locations_[entity.index] = {detail::kReservedTable, 0};
    return entity;
  }
  // Puts a reserved entity that is still without components among the others.
  void place_reserved(Entity entity) {
    if (!is_alive(entity) || locations_[entity.index].table != detail::kReservedTable) return;
    locations_[entity.index] = {detail::kEmptyTable, tables_[detail::kEmptyTable]->add_row(entity)};
  }
  bool is_alive(Entity entity) const { return entities_.is_alive(entity); }
  size_t entity_count() const { return entities_.alive_count(); }
  const EntityAllocator& entities() const { return entities_; }

  // ---- components ----
  // Inserts or replaces components (all moved to their new table at once); a dead entity is
  // reported and left alone. Add hooks run for the new ones, then insert hooks for all.
  template <class... C>
  requires(sizeof...(C) > 0) void insert(Entity entity, C... components) {
    static_assert(detail::distinct_types<C...>(), "a component type given twice");
    if (!is_alive(entity)) {
      report_dead_entity(entity, detail::type_name<std::tuple_element_t<0, std::tuple<C...>>>());
      return;
    }
    if (locations_[entity.index].table == detail::kReservedTable) {
      insert_into_reserved(entity, std::move(components)...);
    } else {
      insert_into_placed(entity, std::move(components)...);
    }
  }
  // Removes a component; its remove hooks run first, while the value is still there.
  template <class C>
  bool remove(Entity entity) {
    if (!has<C>(entity)) return false;
    const uint32_t id = detail::component_id<C>();
    run_remove_hooks(id, entity);
    if constexpr (is_sparse<C>) {
      if (!sparse_set<C>()->remove(entity)) return false;  // a hook took it already
      record_removed(id, entity);
      return true;
    } else {
      return remove_from_table(entity, id);
    }
  }
  template <class C>
  const C* get(Entity entity) const {
    return const_cast<World*>(this)->find<C>(entity);
  }
  template <class C>
  Mut<C> get_mut(Entity entity) {
    C* value = find<C>(entity);
    if (!value) return {};
    if constexpr (is_sparse<C>) {
      auto* set = sparse_set<C>();
      return Mut<C>(value, &set->ticks(), set->slot(entity), change_tick_, last_run());
    } else {
      const detail::EntityLocation at = locations_[entity.index];
      detail::Column* column = tables_[at.table]->column(detail::component_id<C>());
      return Mut<C>(value, &column->ticks(), at.row, change_tick_, last_run());
    }
  }
  template <class C>
  bool has(Entity entity) const {
    return get<C>(entity) != nullptr;
  }

  // The hooks of component `C`, to add to (see hooks.hpp).
  template <class C>
  ComponentHooks& component_hooks() {
    uint32_t id = detail::component_id<C>();
    if (id >= hooks_.size()) hooks_.resize(id + 1);
    if (!hooks_[id]) hooks_[id] = std::make_unique<ComponentHooks>();
    return *hooks_[id];
  }
  // The entities that lost `C` (removed, or despawned with it) since the running system last
  // asked; like messages, a removal can be read for two updates. Removals of a type are
  // recorded from the first time any system asks for them on.
  template <class C>
  MessageRange<Entity> removed() {
    auto& cursor = local<MessageCursor<Removed<C>>>();
    return read_unseen(removal_record(detail::component_id<C>()), cursor.next);
  }

  // ---- hierarchy ----
  // Makes `child` the last child of `parent`. Refused (and reported) when either is dead or
  // when it would make a cycle.
  bool set_parent(Entity child, Entity parent);
  void remove_parent(Entity child);

  // ---- resources ----
  template <class R>
  void insert_resource(R value) {
    auto& slot = resource_slot(detail::type_id<R>());
    bool existed = slot.value != nullptr;
    slot.value = std::make_shared<R>(std::move(value));
    slot.name = detail::type_name<R>();
    if (existed) {
      slot.ticks.set_changed(0, change_tick_);
    } else {
      slot.ticks.push(change_tick_, change_tick_);
    }
  }
  template <class R>
  void init_resource() {
    if (!contains_resource<R>()) insert_resource(R{});
  }
  template <class R>
  bool remove_resource() {
    uint32_t id = detail::type_id<R>();
    if (id >= resources_.size() || !resources_[id].value) return false;
    resources_[id] = ResourceSlot{};
    return true;
  }
  template <class R>
  bool contains_resource() const {
    uint32_t id = detail::type_id<R>();
    return id < resources_.size() && resources_[id].value != nullptr;
  }
  // The resource; a missing one stops the program with its type and the asking system.
  template <class R>
  const R& resource() const {
    const R* value = get_resource<R>();
    if (!value) detail::missing_resource(detail::type_name<R>(), current_->name);
    return *value;
  }
  template <class R>
  Mut<R> resource_mut() {
    Mut<R> value = get_resource_mut<R>();
    if (!value) detail::missing_resource(detail::type_name<R>(), current_->name);
    return value;
  }
  template <class R>
  const R* get_resource() const {
    uint32_t id = detail::type_id<R>();
    if (id >= resources_.size() || !resources_[id].value) return nullptr;
    return static_cast<const R*>(resources_[id].value.get());
  }
  template <class R>
  Mut<R> get_resource_mut() {
    uint32_t id = detail::type_id<R>();
    if (id >= resources_.size() || !resources_[id].value) return {};
    auto& slot = resources_[id];
    return Mut<R>(static_cast<R*>(slot.value.get()), &slot.ticks, 0, change_tick_, last_run());
  }
  // Added or changed since the asking system last ran (false when absent).
  template <class R>
  bool is_resource_changed() const {
    uint32_t id = detail::type_id<R>();
    return id < resources_.size() && resources_[id].value &&
           resources_[id].ticks.changed(0) > last_run();
  }
  template <class R>
  bool is_resource_added() const {
    uint32_t id = detail::type_id<R>();
    return id < resources_.size() && resources_[id].value &&
           resources_[id].ticks.added(0) > last_run();
  }

  // ---- messages ----
  // Registers a message type; the app turns its buffers over once per frame.
  template <class M>
  void add_message() {
    if (contains_resource<Messages<M>>()) return;
    insert_resource(Messages<M>{});
    message_updaters_.push_back([](World& world) {
      world.get_resource_mut<Messages<M>>().bypass_change_detection().update();
    });
  }
  template <class M>
  void write_message(M message) {
    auto messages = get_resource_mut<Messages<M>>();
    if (!messages) detail::unregistered_message(detail::type_name<M>(), current_->name);
    messages->write(std::move(message));
  }
  // The messages the running system has not read yet; reading advances its cursor.
  template <class M>
  MessageRange<M> read_messages() {
    const Messages<M>* messages = get_resource<Messages<M>>();
    if (!messages) detail::unregistered_message(detail::type_name<M>(), current_->name);
    return read_unseen(*messages, local<MessageCursor<M>>().next);
  }
  // Turns every registered message buffer and the removal records over (once per frame).
  void update_messages();

  // ---- queries ----
  template <class... Terms>
  Query<Terms...> query();
  // Read-only queries from read-only code (run conditions).
  template <class... Terms>
  Query<Terms...> query() const;

  // ---- commands ----
  Commands& commands() { return commands_; }
  // Applies queued commands (and any they queue in turn).
  void flush();
  // Applies a run of queued despawns; returns how many, stopping after one whose remove hooks
  // queued commands.
  size_t apply_despawns(detail::CommandRun<detail::DespawnCommand> run);
  // Applies a run of queued spawns; returns how many, stopping after one whose hooks queued
  // commands. (Tables and their columns stay where they are while hooks add others.)
  template <class... C>
  size_t apply_spawns(detail::CommandRun<detail::SpawnCommand<C...>> run) {
    const uint32_t to = table_with_all<C...>(detail::kEmptyTable);
    detail::Table& table = *tables_[to];
    detail::Column* const columns[] = {column_for_spawn<C>(table)...};
    const uint32_t ids[] = {detail::component_id<C>()...};
    const bool hooked = (hooks_of(detail::component_id<C>()) || ...);
    for (size_t i = 0; i < run.size(); ++i) {
      detail::SpawnCommand<C...>& command = run[i];
      const Entity entity = command.entity;
      if (!is_alive(entity) || locations_[entity.index].table != detail::kReservedTable)
          [[unlikely]] {
        command(*this);  // gone, or given components directly since
      } else {
        const uint32_t row = table.add_row(entity);
        locations_[entity.index] = {to, row};
        std::apply(
            [&](C&... values) {
              size_t k = 0;
              (place_new(entity, columns[k++], std::move(values)), ...);
            },
            command.components);
        if (hooked) {
          for (uint32_t id : ids) run_add_hooks(id, entity, true);
          for (uint32_t id : ids) run_insert_hooks(id, entity);
        }
      }
      if (!commands_.empty()) [[unlikely]]
        return i + 1;
    }
    return run.size();
  }

  // ---- system context ----
  // A value that belongs to the running system instance, created on first use.
  template <class T>
  T& local() {
    auto& slot = current_->locals[detail::type_id<T>()];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }
  Tick change_tick() const { return change_tick_; }
  Tick last_run() const { return current_->last_run; }
  std::string_view current_system() const { return current_->name; }
  // Runs `body` as `system`: a fresh tick, the system's locals and change reference.
  template <class F>
  void run_as(SystemContext& system, F&& body) {
    SystemContext* previous = current_;
    current_ = &system;
    Tick this_run = ++change_tick_;
    body();
    system.last_run = this_run;
    // Whatever changes next (outside code, another system) is newer than this run.
    ++change_tick_;
    current_ = previous;
  }

  // ---- storage access for queries ----
  detail::Table& table(uint32_t id) const { return *tables_[id]; }
  detail::EntityLocation location(Entity entity) const { return locations_[entity.index]; }
  template <class C>
  detail::SparseSet<C>* sparse_set() const {
    uint32_t id = detail::component_id<C>();
    return id < sparse_sets_.size() ? static_cast<detail::SparseSet<C>*>(sparse_sets_[id].get())
                                    : nullptr;
  }
  // The tables query `Q` walks (those `matches` accepts), brought up to date with new tables.
  template <class Q>
  const std::vector<uint32_t>& matching_tables(bool (*matches)(const detail::Table&)) const {
    return matching_tables(detail::query_id<Q>(), matches);
  }

 private:
  struct ResourceSlot {
    std::shared_ptr<void> value;
    detail::TickColumn ticks;  // one row
    std::string_view name;
  };
  struct QueryTables {
    std::vector<uint32_t> tables;
    size_t seen = 0;  // tables looked at so far
  };

  // The table with the components of `from` and the table-stored ones of `C...` (the move
  // for a set of several is remembered as one).
  template <class... C>
  [[gnu::always_inline]] uint32_t table_with_all(uint32_t from) {
    if constexpr (sizeof...(C) == 1) {
      if constexpr ((is_sparse<C> && ...)) {
        return from;
      } else {
        return table_with(from, detail::component_info<C>()...);
      }
    } else {
      const uint32_t bundle = kBundleEdge | detail::family_id<detail::BundleFamily, void(C...)>();
      uint32_t to = tables_[from]->table_with(bundle);
      if (to != detail::kNoTable) return to;
      to = from;
      ((to = is_sparse<C> ? to : table_with(to, detail::component_info<C>())), ...);
      tables_[from]->remember_with(bundle, to);
      return to;
    }
  }
  // `insert` on an entity still without components (most often one spawned by commands).
  template <class... C>
  [[gnu::always_inline]] void insert_into_reserved(Entity entity, C&&... components) {
    const uint32_t to = table_with_all<C...>(detail::kEmptyTable);
    detail::Table& table = *tables_[to];
    const uint32_t row = table.add_row(entity);
    locations_[entity.index] = {to, row};
    bool added[] = {place(entity, true, table, table, row, std::move(components))...};
    if (!hooks_.empty()) [[unlikely]]
      run_hooks_after_insert<C...>(entity, added);
  }
  // `insert` on an entity in a table: its row moves when the set of components grows.
  template <class... C>
  [[gnu::noinline]] void insert_into_placed(Entity entity, C&&... components) {
    const uint32_t from = locations_[entity.index].table;
    const uint32_t to = table_with_all<C...>(from);
    const detail::EntityLocation at =
        to != from ? move_entity(entity, to) : locations_[entity.index];
    bool added[] = {
        place(entity, false, *tables_[from], *tables_[at.table], at.row, std::move(components))...};
    if (!hooks_.empty()) run_hooks_after_insert<C...>(entity, added);
  }
  // The add hooks of the components new to the entity, then the insert hooks of all.
  template <class... C>
  void run_hooks_after_insert(Entity entity, const bool (&added)[sizeof...(C)]) {
    size_t i = 0;
    ((run_add_hooks(detail::component_id<C>(), entity, added[i++])), ...);
    (run_insert_hooks(detail::component_id<C>(), entity), ...);
  }
  template <class C>
  C* find(Entity entity) {
    if (!is_alive(entity)) return nullptr;
    if constexpr (is_sparse<C>) {
      auto* set = sparse_set<C>();
      return set ? set->get(entity) : nullptr;
    } else {
      const detail::EntityLocation at = locations_[entity.index];
      detail::Column* column = tables_[at.table]->column(detail::component_id<C>());
      return column ? static_cast<C*>(column->at(at.row)) : nullptr;
    }
  }
  // Puts one component of an `insert` in place (the entity's row is in `table` already);
  // returns whether it is new to the entity.
  template <class C>
  [[gnu::always_inline]] bool place(Entity entity, bool fresh, detail::Table& before,
                                    detail::Table& table, uint32_t row, C&& component) {
    const uint32_t id = detail::component_id<C>();
    if constexpr (is_sparse<C>) {
      return sparse_set_or_create<C>().insert(entity, std::move(component), change_tick_);
    } else {
      detail::Column& column = *table.column(id);
      if (!fresh && before.has(id)) {
        *static_cast<C*>(column.at(row)) = std::move(component);
        column.ticks().set_changed(row, change_tick_);
        return false;
      }
      column.push(std::move(component), change_tick_);
      return true;
    }
  }
  // The column of table-stored `C` in `table`, which has it; null for a sparse `C`.
  template <class C>
  detail::Column* column_for_spawn(detail::Table& table) {
    if constexpr (is_sparse<C>) {
      return nullptr;
    } else {
      return table.column(detail::component_id<C>());
    }
  }
  // Puts a component new to the entity in place (in `column` when table-stored).
  template <class C>
  [[gnu::always_inline]] void place_new(Entity entity, detail::Column* column, C&& component) {
    if constexpr (is_sparse<C>) {
      sparse_set_or_create<C>().insert(entity, std::move(component), change_tick_);
    } else {
      column->push(std::move(component), change_tick_);
    }
  }
  template <class C>
  detail::SparseSet<C>& sparse_set_or_create() {
    uint32_t id = detail::component_id<C>();
    if (id >= sparse_sets_.size()) sparse_sets_.resize(id + 1);
    if (!sparse_sets_[id]) {
      sparse_sets_[id] = std::make_unique<detail::SparseSet<C>>();
      sparse_ids_.push_back(id);
    }
    return *static_cast<detail::SparseSet<C>*>(sparse_sets_[id].get());
  }
  ResourceSlot& resource_slot(uint32_t id) {
    if (id >= resources_.size()) resources_.resize(id + 1);
    return resources_[id];
  }
  const std::vector<uint32_t>& matching_tables(uint32_t query,
                                               bool (*matches)(const detail::Table&)) const;

  // Edges of a table keyed by a set of components, apart from those keyed by one component.
  static constexpr uint32_t kBundleEdge = 1u << 31;
  // The table with the components of `from` and `added`.
  uint32_t table_with(uint32_t from, const detail::ComponentInfo& added) {
    detail::Table& table = *tables_[from];
    if (table.has(added.id)) return from;
    const uint32_t to = table.table_with(added.id);
    return to != detail::kNoTable ? to : add_table_with(from, added);
  }
  uint32_t add_table_with(uint32_t from, const detail::ComponentInfo& added);
  uint32_t table_for(std::vector<uint32_t> components);
  // Moves the entity's row to table `to`; returns its new place.
  detail::EntityLocation move_entity(Entity entity, uint32_t to);
  bool remove_from_table(Entity entity, uint32_t component);

  void report_dead_entity(Entity entity, std::string_view component) const;
  const ComponentHooks* hooks_of(uint32_t id) const {
    return id < hooks_.size() ? hooks_[id].get() : nullptr;
  }
  // Inline, as most components have no hooks of a kind and every spawn asks.
  void run_add_hooks(uint32_t id, Entity entity, bool added) {
    const ComponentHooks* hooks = hooks_of(id);
    if (added && hooks) run_each(hooks->add_hooks(), entity);
  }
  void run_insert_hooks(uint32_t id, Entity entity) {
    if (const ComponentHooks* hooks = hooks_of(id)) run_each(hooks->insert_hooks(), entity);
  }
  void run_remove_hooks(uint32_t id, Entity entity) {
    if (const ComponentHooks* hooks = hooks_of(id)) run_each(hooks->remove_hooks(), entity);
  }
  [[gnu::always_inline]] void run_each(const std::vector<ComponentHook>& hooks, Entity entity) {
    // By index: a hook may add hooks.
    for (size_t i = 0; i < hooks.size(); ++i) hooks[i](*this, entity);
  }
  [[gnu::always_inline]] void record_removed(uint32_t id, Entity entity) {
    if (id < removed_.size() && removed_[id]) removed_[id]->write(entity);
  }
  Messages<Entity>& removal_record(uint32_t id);
  // Takes `child` out of `parent`'s `Children`, leaving its own `ChildOf`.
  void unlink_from_parent(Entity child, Entity parent);
  void detach_from_parent(Entity child);

  EntityAllocator entities_;
  std::vector<detail::EntityLocation> locations_;  // by entity index
  std::vector<std::unique_ptr<detail::Table>> tables_;
  std::map<std::vector<uint32_t>, uint32_t> table_of_set_;
  std::vector<const detail::ComponentInfo*> components_;             // by component id, once stored
  mutable std::vector<std::unique_ptr<QueryTables>> query_tables_;   // by query id
  std::vector<std::unique_ptr<detail::SparseSetBase>> sparse_sets_;  // by component id
  std::vector<uint32_t> sparse_ids_;
  std::vector<ResourceSlot> resources_;
  std::vector<void (*)(World&)> message_updaters_;
  std::vector<std::unique_ptr<ComponentHooks>> hooks_;      // by component id
  std::vector<std::unique_ptr<Messages<Entity>>> removed_;  // by component id, once asked for
  Commands commands_;
  Tick change_tick_ = 1;
  SystemContext outside_{"world", 0, {}};
  SystemContext* current_ = &outside_;
};

inline Entity Commands::reserve_entity() {
  return world_->reserve_entity();
}

inline EntityCommands& EntityCommands::despawn() {
  commands_->push(detail::DespawnCommand{entity_});
  return *this;
}

}  // namespace engine

#include "engine/ecs/query.hpp"
