/*
 * Carries out structural changes: finding or creating the table for a set of components, moving
 * and removing rows, despawning, linking parents with children and applying queued commands. Sets
 * map to tables through table_of_set_, with edges between tables as a shortcut. Whenever a row
 * moves, locations_ must follow, also for the entity that filled the hole. Hooks can change the
 * world in the middle of a step, so liveness and locations are read again after them.
 */
#include "engine/ecs/world.hpp"

#include <algorithm>
#include <cstdlib>

#include "engine/log/log.hpp"

namespace engine {
namespace {
constexpr std::string_view kLog = "engine::ecs";
}

namespace detail {

// Callers dereference the resource right after their check, so this must not return.
void missing_resource(std::string_view type, std::string_view system) {
  log::error(kLog, "Resource {} does not exist (requested by system {})", type, system);
  std::abort();
}

void unregistered_message(std::string_view type, std::string_view system) {
  log::error(kLog, "Message type {} was never registered with add_message (used by system {})",
             type, system);
  std::abort();
}

}  // namespace detail

World::World() : commands_(*this) {
  // This first call takes id 0, kEmptyTable. The reserved table is pushed directly as id 1 and
  // stays out of table_of_set_, where its empty set would be the same key as that of table 0.
  table_for({});
  tables_.push_back(std::make_unique<detail::Table>(detail::kReservedTable,
                                                    std::vector<const detail::ComponentInfo*>{}));
}
World::~World() = default;

void World::report_dead_entity(Entity entity, std::string_view component) const {
  log::warn(kLog, "Cannot insert {} on entity {}: it does not exist", component, entity);
}

uint32_t World::add_table_with(uint32_t from, const detail::ComponentInfo& added) {
  if (components_.size() <= added.id) components_.resize(added.id + 1);
  // table_for looks the info up by id, so it has to be stored first.
  components_[added.id] = &added;
  const auto ids = tables_[from]->component_ids();
  std::vector<uint32_t> components(ids.begin(), ids.end());
  // Sorted ids give one key per set, whatever the order components were added in: 5 added to {2,
  // 7} gives {2, 5, 7}.
  components.insert(std::upper_bound(components.begin(), components.end(), added.id), added.id);
  const uint32_t to = table_for(std::move(components));
  tables_[from]->remember_with(added.id, to);
  return to;
}

uint32_t World::table_for(std::vector<uint32_t> components) {
  auto [it, inserted] = table_of_set_.try_emplace(components, uint32_t(tables_.size()));
  if (!inserted) return it->second;
  std::vector<const detail::ComponentInfo*> infos;
  for (uint32_t id : components) infos.push_back(components_[id]);
  tables_.push_back(std::make_unique<detail::Table>(it->second, std::move(infos)));
  return it->second;
}

detail::EntityLocation World::move_entity(Entity entity, uint32_t to) {
  const detail::EntityLocation at = locations_[entity.index];
  detail::Table& from = *tables_[at.table];
  const detail::EntityLocation moved_to{to, from.move_row(at.row, *tables_[to])};
  // With rows 0 to 2, moving row 0 out puts the entity of row 2 there, and its location must
  // follow. Moving the last row leaves no hole.
  if (Entity moved = from.moved_into_hole(); !moved.is_null()) locations_[moved.index].row = at.row;
  locations_[entity.index] = moved_to;
  return moved_to;
}

bool World::remove_from_table(Entity entity, uint32_t component) {
  if (!is_alive(entity)) return false;  // a remove hook despawned it
  const uint32_t from = locations_[entity.index].table;
  detail::Table& table = *tables_[from];
  if (!table.has(component)) return false;  // a remove hook took it already
  uint32_t to = table.table_without(component);
  // The first removal finds the table by its set and remembers it as an edge; losing the last
  // component leads to kEmptyTable.
  if (to == detail::kNoTable) {
    std::vector<uint32_t> components(table.component_ids().begin(), table.component_ids().end());
    std::erase(components, component);
    to = table_for(std::move(components));
    tables_[from]->remember_without(component, to);
  }
  move_entity(entity, to);
  record_removed(component, entity);
  return true;
}

bool World::despawn(Entity entity) {
  if (!is_alive(entity)) {
    log::debug(kLog, "Entity {} was already despawned", entity);
    return false;
  }
  // Every remove hook runs before anything goes, so each sees the whole entity. (A table's
  // set of components never changes; a hook may move the entity, so each is asked again.)
  if (!hooks_.empty()) {
    for (uint32_t id : tables_[locations_[entity.index].table]->component_ids()) {
      const ComponentHooks* hooks = hooks_of(id);
      if (hooks && !hooks->remove_hooks().empty() &&
          tables_[locations_[entity.index].table]->has(id)) {
        run_each(hooks->remove_hooks(), entity);
      }
    }
    for (uint32_t id : sparse_ids_) {
      const ComponentHooks* hooks = hooks_of(id);
      if (hooks && sparse_sets_[id]->contains(entity)) run_each(hooks->remove_hooks(), entity);
    }
    if (!is_alive(entity)) return true;  // a hook despawned it
  }
  detail::EntityLocation at = locations_[entity.index];
  if (tables_[at.table]->in_hierarchy()) {
    if (const ChildOf* link = get<ChildOf>(entity)) unlink_from_parent(entity, link->parent);
    if (const Children* children = get<Children>(entity)) {
      // Copied, as removing ChildOf can run hooks and can move this entity's own row when it is
      // the last of a table it shares with the child. The location is read again below for the
      // same reason.
      for (Entity child : std::vector<Entity>(children->entities)) remove<ChildOf>(child);
    }
    if (!is_alive(entity)) return true;  // a remove hook despawned it
    at = locations_[entity.index];
  }
  detail::Table& table = *tables_[at.table];
  // A reserved entity has no row to remove, so only its id is freed.
  if (at.table == detail::kReservedTable) {
    entities_.free_alive(entity.index);
    return true;
  }
  if (!removed_.empty()) {
    for (uint32_t id : table.component_ids()) record_removed(id, entity);
  }
  table.remove_row(at.row);
  if (Entity moved = table.moved_into_hole(); !moved.is_null())
    locations_[moved.index].row = at.row;
  for (uint32_t id : sparse_ids_) {
    if (sparse_sets_[id]->remove(entity)) record_removed(id, entity);
  }
  entities_.free_alive(entity.index);
  return true;
}

size_t World::apply_despawns(detail::CommandRun<detail::DespawnCommand> run) {
  for (size_t i = 0; i < run.size(); ++i) {
    despawn(run[i].entity);
    // Stopping here lets the commands a hook queued run before the remaining despawns: if the
    // second of five queues some, 2 is returned.
    if (!commands_.empty()) [[unlikely]]
      return i + 1;
  }
  return run.size();
}

bool World::despawn_recursive(Entity entity) {
  if (!is_alive(entity)) return false;
  if (const Children* children = get<Children>(entity)) {
    // Despawning a child erases it from its parent's list, so the loop walks a copy.
    std::vector<Entity> descendants = children->entities;
    for (Entity child : descendants) despawn_recursive(child);
  }
  return despawn(entity);
}

Messages<Entity>& World::removal_record(uint32_t id) {
  if (id >= removed_.size()) removed_.resize(id + 1);
  // record_removed writes only where a record exists, so this first request starts the recording
  // for the type.
  if (!removed_[id]) removed_[id] = std::make_unique<Messages<Entity>>();
  return *removed_[id];
}

const std::vector<uint32_t>& World::matching_tables(uint32_t query,
                                                    bool (*matches)(const detail::Table&)) const {
  if (query_tables_.size() <= query) query_tables_.resize(query + 1);
  if (!query_tables_[query]) query_tables_[query] = std::make_unique<QueryTables>();
  QueryTables& cache = *query_tables_[query];
  // A table's component set is fixed, so each table is looked at once per query: with 5 seen and 7
  // tables, only tables 5 and 6 are tested.
  for (; cache.seen < tables_.size(); ++cache.seen) {
    if (cache.seen != detail::kReservedTable && matches(*tables_[cache.seen])) {
      cache.tables.push_back(static_cast<uint32_t>(cache.seen));
    }
  }
  return cache.tables;
}

void World::unlink_from_parent(Entity child, Entity parent) {
  if (auto children = get_mut<Children>(parent)) {
    auto& list = children->entities;
    std::erase(list, child);
    // Children goes with its last entry, and the list must not be used after that.
    if (list.empty()) remove<Children>(parent);
  }
}

void World::detach_from_parent(Entity child) {
  const ChildOf* link = get<ChildOf>(child);
  if (!link) return;
  // The parent is read from ChildOf, so the unlink comes before its removal.
  unlink_from_parent(child, link->parent);
  remove<ChildOf>(child);
}

bool World::set_parent(Entity child, Entity parent) {
  if (!is_alive(child) || !is_alive(parent)) {
    log::warn(kLog, "Cannot make {} a child of {}: an entity does not exist", child, parent);
    return false;
  }
  // Walks up from the new parent: with A above B above C, putting A under C visits C, B, then A,
  // and is refused. An entity under itself is refused at the first step.
  for (Entity ancestor = parent; !ancestor.is_null();) {
    if (ancestor == child) {
      log::warn(kLog, "Cannot make {} a child of {}: that would make a cycle", child, parent);
      return false;
    }
    const ChildOf* link = get<ChildOf>(ancestor);
    ancestor = link ? link->parent : Entity::null();
  }
  // A link that already exists returns early, so no hooks run and no ticks change.
  if (const ChildOf* link = get<ChildOf>(child); link && link->parent == parent) return true;
  // Inserting ChildOf first would overwrite the old parent, whose Children would then keep listing
  // the child.
  detach_from_parent(child);
  insert(child, ChildOf{parent});
  // Looked up only now, since the insert above can move the parent's row.
  if (auto children = get_mut<Children>(parent)) {
    children->entities.push_back(child);
  } else {
    insert(parent, Children{{child}});
  }
  return true;
}

void World::remove_parent(Entity child) {
  detach_from_parent(child);
}

void World::update_messages() {
  for (auto update : message_updaters_) update(*this);
  for (auto& removed : removed_) {
    if (removed) removed->update();
  }
}

void World::flush() {
  while (!commands_.empty()) {
    // Commands get a tick of their own, newer than the run of the system that queued them.
    ++change_tick_;
    // The queue is taken whole, so what stands in commands_ during the apply was queued by the
    // batch itself.
    detail::CommandQueue batch = commands_.take();
    // What a command's hooks queued comes before the commands queued after it.
    batch.apply(*this, [this] {
      if (!commands_.empty()) flush();
    });
    commands_.give_back(std::move(batch));
  }
}

}  // namespace engine
