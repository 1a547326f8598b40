#include "engine/ecs/world.hpp"

#include <cstdlib>

#include "engine/log/log.hpp"

namespace engine {
namespace {
constexpr std::string_view kLog = "engine::ecs";
}

namespace detail {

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

World::World() : commands_(*this) {}
World::~World() = default;

void World::report_dead_entity(Entity entity, std::string_view component) const {
  log::warn(kLog, "Cannot insert {} on entity {}: it does not exist", component, entity);
}

bool World::despawn(Entity entity) {
  if (!is_alive(entity)) {
    log::debug(kLog, "Entity {} was already despawned", entity);
    return false;
  }
  // Every remove hook runs before anything goes, so each sees the whole entity.
  for (uint32_t id = 0; id < storages_.size(); ++id) {
    const ComponentHooks* hooks = hooks_of(id);
    if (hooks && storages_[id] && storages_[id]->contains(entity)) run_remove_hooks(*hooks, entity);
  }
  if (!is_alive(entity)) return true;  // a hook despawned it
  unlink_from_parent(entity);
  if (const Children* children = get<Children>(entity)) {
    for (Entity child : std::vector<Entity>(children->entities)) remove<ChildOf>(child);
  }
  for (uint32_t id = 0; id < storages_.size(); ++id) {
    if (storages_[id] && storages_[id]->remove(entity)) record_removed(id, entity);
  }
  entities_.free(entity);
  return true;
}

void World::run_insert_hooks(const ComponentHooks& hooks, Entity entity, bool added) {
  // By index: a hook may add hooks.
  if (added) {
    for (size_t i = 0; i < hooks.add_hooks().size(); ++i) hooks.add_hooks()[i](*this, entity);
  }
  for (size_t i = 0; i < hooks.insert_hooks().size(); ++i) hooks.insert_hooks()[i](*this, entity);
}

void World::run_remove_hooks(const ComponentHooks& hooks, Entity entity) {
  for (size_t i = 0; i < hooks.remove_hooks().size(); ++i) hooks.remove_hooks()[i](*this, entity);
}

void World::record_removed(uint32_t id, Entity entity) {
  if (id >= removed_.size()) removed_.resize(id + 1);
  if (!removed_[id]) removed_[id] = std::make_unique<Messages<Entity>>();
  removed_[id]->write(entity);
}

bool World::despawn_recursive(Entity entity) {
  if (!is_alive(entity)) return false;
  if (const Children* children = get<Children>(entity)) {
    std::vector<Entity> descendants = children->entities;
    for (Entity child : descendants) despawn_recursive(child);
  }
  return despawn(entity);
}

void World::unlink_from_parent(Entity child) {
  const ChildOf* link = get<ChildOf>(child);
  if (!link) return;
  const Entity parent = link->parent;
  if (auto children = get_mut<Children>(parent)) {
    auto& list = children->entities;
    std::erase(list, child);
    if (list.empty()) remove<Children>(parent);
  }
}

void World::detach_from_parent(Entity child) {
  unlink_from_parent(child);
  remove<ChildOf>(child);
}

bool World::set_parent(Entity child, Entity parent) {
  if (!is_alive(child) || !is_alive(parent)) {
    log::warn(kLog, "Cannot make {} a child of {}: an entity does not exist", child, parent);
    return false;
  }
  for (Entity ancestor = parent; !ancestor.is_null();) {
    if (ancestor == child) {
      log::warn(kLog, "Cannot make {} a child of {}: that would make a cycle", child, parent);
      return false;
    }
    const ChildOf* link = get<ChildOf>(ancestor);
    ancestor = link ? link->parent : Entity::null();
  }
  if (const ChildOf* link = get<ChildOf>(child); link && link->parent == parent) return true;
  detach_from_parent(child);
  insert(child, ChildOf{parent});
  if (auto children = get_mut<Children>(parent)) {
    children->entities.push_back(child);
  } else {
    insert(parent, Children{{child}});
  }
  return true;
}

void World::remove_parent(Entity child) { detach_from_parent(child); }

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
    for (auto& command : commands_.take()) {
      command(this);
      // What the command's hooks queued comes before the commands queued after it.
      flush();
    }
  }
}

}  // namespace engine
