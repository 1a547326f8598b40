#pragma once
// The world: entities, their components, resources, messages and the command queue, plus the
// change-detection context of the system that is running.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/ecs/commands.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/hooks.hpp"
#include "engine/ecs/messages.hpp"
#include "engine/ecs/mut.hpp"
#include "engine/ecs/storage.hpp"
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
    Entity entity = entities_.allocate();
    (insert(entity, std::move(components)), ...);
    return entity;
  }
  // Removes the entity and its components; its children stay, without a parent.
  bool despawn(Entity entity);
  // Removes the entity and all its descendants.
  bool despawn_recursive(Entity entity);
  bool is_alive(Entity entity) const { return entities_.is_alive(entity); }
  size_t entity_count() const { return entities_.alive_count(); }
  const EntityAllocator& entities() const { return entities_; }

  // ---- components ----
  // Inserts or replaces a component; a dead entity is reported and left alone.
  template <class C>
  void insert(Entity entity, C component) {
    if (!is_alive(entity)) {
      report_dead_entity(entity, detail::type_name<C>());
      return;
    }
    auto& storage = storage_or_create<C>();
    const bool added = !storage.contains(entity);
    storage.insert(entity, std::move(component), change_tick_);
    if (const ComponentHooks* hooks = hooks_of(detail::type_id<C>())) {
      run_insert_hooks(*hooks, entity, added);
    }
  }
  // Removes a component; its remove hooks run first, while the value is still there.
  template <class C>
  bool remove(Entity entity) {
    auto* s = storage<C>();
    if (!s || !s->contains(entity)) return false;
    const uint32_t id = detail::type_id<C>();
    if (const ComponentHooks* hooks = hooks_of(id)) run_remove_hooks(*hooks, entity);
    if (!s->remove(entity)) return false;  // a hook took it already
    record_removed(id, entity);
    return true;
  }
  template <class C>
  const C* get(Entity entity) const {
    auto* s = storage<C>();
    return s ? s->get(entity) : nullptr;
  }
  template <class C>
  Mut<C> get_mut(Entity entity) {
    auto* s = storage<C>();
    uint32_t slot = s ? s->slot(entity) : detail::kAbsent;
    if (slot == detail::kAbsent) return {};
    return Mut<C>(&s->at_slot(slot), &s->added_tick(slot), &s->changed_tick(slot), change_tick_,
                  last_run());
  }
  template <class C>
  bool has(Entity entity) const {
    auto* s = storage<C>();
    return s && s->contains(entity);
  }

  // The hooks of component `C`, to add to (see hooks.hpp).
  template <class C>
  ComponentHooks& component_hooks() {
    uint32_t id = detail::type_id<C>();
    if (id >= hooks_.size()) hooks_.resize(id + 1);
    if (!hooks_[id]) hooks_[id] = std::make_unique<ComponentHooks>();
    return *hooks_[id];
  }
  // The entities that lost `C` (removed, or despawned with it) since the running system last
  // asked; like messages, a removal can be read for two updates.
  template <class C>
  MessageRange<Entity> removed() {
    auto& cursor = local<MessageCursor<Removed<C>>>();
    uint32_t id = detail::type_id<C>();
    if (id >= removed_.size() || !removed_[id]) return MessageRange<Entity>({}, {});
    return read_unseen(*removed_[id], cursor.next);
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
    if (!existed) slot.ticks.added = change_tick_;
    slot.ticks.changed = change_tick_;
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
    return Mut<R>(static_cast<R*>(slot.value.get()), &slot.ticks.added, &slot.ticks.changed,
                  change_tick_, last_run());
  }
  // Added or changed since the asking system last ran (false when absent).
  template <class R>
  bool is_resource_changed() const {
    uint32_t id = detail::type_id<R>();
    return id < resources_.size() && resources_[id].value &&
           resources_[id].ticks.changed > last_run();
  }
  template <class R>
  bool is_resource_added() const {
    uint32_t id = detail::type_id<R>();
    return id < resources_.size() && resources_[id].value &&
           resources_[id].ticks.added > last_run();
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
  template <class C>
  detail::Storage<C>* storage() const {
    uint32_t id = detail::type_id<C>();
    return id < storages_.size() ? static_cast<detail::Storage<C>*>(storages_[id].get())
                                 : nullptr;
  }

 private:
  struct ResourceSlot {
    std::shared_ptr<void> value;
    ChangeTicks ticks;
    std::string_view name;
  };

  template <class C>
  detail::Storage<C>& storage_or_create() {
    uint32_t id = detail::type_id<C>();
    if (id >= storages_.size()) storages_.resize(id + 1);
    if (!storages_[id]) storages_[id] = std::make_unique<detail::Storage<C>>(detail::type_name<C>());
    return *static_cast<detail::Storage<C>*>(storages_[id].get());
  }
  ResourceSlot& resource_slot(uint32_t id) {
    if (id >= resources_.size()) resources_.resize(id + 1);
    return resources_[id];
  }
  void report_dead_entity(Entity entity, std::string_view component) const;
  const ComponentHooks* hooks_of(uint32_t id) const {
    return id < hooks_.size() ? hooks_[id].get() : nullptr;
  }
  void run_insert_hooks(const ComponentHooks& hooks, Entity entity, bool added);
  void run_remove_hooks(const ComponentHooks& hooks, Entity entity);
  void record_removed(uint32_t id, Entity entity);
  // Takes `child` out of its parent's `Children`, leaving its own `ChildOf`.
  void unlink_from_parent(Entity child);
  void detach_from_parent(Entity child);

  EntityAllocator entities_;
  std::vector<std::unique_ptr<detail::StorageBase>> storages_;
  std::vector<ResourceSlot> resources_;
  std::vector<void (*)(World&)> message_updaters_;
  std::vector<std::unique_ptr<ComponentHooks>> hooks_;      // by component type id
  std::vector<std::unique_ptr<Messages<Entity>>> removed_;  // by component type id
  Commands commands_;
  Tick change_tick_ = 1;
  SystemContext outside_{"world", 0, {}};
  SystemContext* current_ = &outside_;
};

}  // namespace engine

#include "engine/ecs/query.hpp"
