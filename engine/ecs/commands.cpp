/*
 * Hands filled queues to the sync point and queues hierarchy changes as closures that copy entity
 * ids and touch the world only when applied.
 */
#include "engine/ecs/commands.hpp"

#include "engine/ecs/world.hpp"

namespace engine {

detail::CommandQueue Commands::take() {
  // Must precede the refill, since assigning to queue_ discards commands it still holds. With no
  // spare, queue_ stays blockless and allocates on its next push.
  detail::CommandQueue taken = std::move(queue_);
  if (!spare_.empty()) {
    queue_ = std::move(spare_.back());
    spare_.pop_back();
  }
  return taken;
}

EntityCommands& EntityCommands::despawn_recursive() {
  commands_->push([entity = entity_](World& world) { world.despawn_recursive(entity); });
  return *this;
}

EntityCommands& EntityCommands::add_child(Entity child) {
  commands_->push([parent = entity_, child](World& world) { world.set_parent(child, parent); });
  return *this;
}

EntityCommands& EntityCommands::set_parent(Entity parent) {
  commands_->push([child = entity_, parent](World& world) { world.set_parent(child, parent); });
  return *this;
}

EntityCommands& EntityCommands::remove_parent() {
  commands_->push([child = entity_](World& world) { world.remove_parent(child); });
  return *this;
}

}  // namespace engine
