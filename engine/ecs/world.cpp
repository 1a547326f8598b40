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
  detach_from_parent(entity);
  if (const Children* children = get<Children>(entity)) {
    for (Entity child : children->entities) remove<ChildOf>(child);
  }
  for (auto& storage : storages_) {
    if (storage) storage->remove(entity);
  }
  entities_.free(entity);
  return true;
}

bool World::despawn_recursive(Entity entity) {
  if (!is_alive(entity)) return false;
  if (const Children* children = get<Children>(entity)) {
    std::vector<Entity> descendants = children->entities;
    for (Entity child : descendants) despawn_recursive(child);
  }
  return despawn(entity);
}

void World::detach_from_parent(Entity child) {
  const ChildOf* link = get<ChildOf>(child);
  if (!link) return;
  if (auto children = get_mut<Children>(link->parent)) {
    auto& list = children->entities;
    std::erase(list, child);
    if (list.empty()) remove<Children>(link->parent);
  }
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
}

void World::flush() {
  while (!commands_.empty()) {
    // Commands get a tick of their own, newer than the run of the system that queued them.
    ++change_tick_;
    for (auto& command : commands_.take()) command(this);
  }
}

}  // namespace engine
