#pragma once
// Structural changes queued by systems and applied at sync points (after each schedule run and
// between the links of a chain), so queries stay valid while systems run.

#include <functional>
#include <utility>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/ecs/state.hpp"

namespace engine {

class World;
class Commands;

// Commands for one entity. The world's templates are reached through generic lambdas, which
// are only instantiated once World is complete.
class EntityCommands {
 public:
  EntityCommands(Commands& commands, Entity entity) : commands_(&commands), entity_(entity) {}

  Entity id() const { return entity_; }
  template <class C>
  EntityCommands& insert(C component);
  template <class C>
  EntityCommands& remove();
  EntityCommands& despawn();
  EntityCommands& despawn_recursive();
  // Makes `child` the last child of this entity.
  EntityCommands& add_child(Entity child);
  EntityCommands& set_parent(Entity parent);
  EntityCommands& remove_parent();

 private:
  Commands* commands_;
  Entity entity_;
};

class Commands {
 public:
  // Takes a pointer: libstdc++ 12's move_only_function needs sizeof of a reference's target.
  using Command = std::move_only_function<void(World*)>;

  explicit Commands(World& world) : world_(&world) {}

  // Spawns an entity whose id is valid at once; its components arrive at the sync point.
  template <class... C>
  EntityCommands spawn(C... components) {
    Entity entity = reserve_entity();
    if constexpr (sizeof...(C) > 0) {
      push([entity, ... components = std::move(components)](auto& world) mutable {
        (world.insert(entity, std::move(components)), ...);
      });
    }
    return EntityCommands(*this, entity);
  }
  EntityCommands entity(Entity entity) { return EntityCommands(*this, entity); }

  template <class R>
  void insert_resource(R value) {
    push([value = std::move(value)](auto& world) mutable { world.insert_resource(std::move(value)); });
  }
  template <class R>
  void init_resource() {
    push([](auto& world) { world.template init_resource<R>(); });
  }
  template <class R>
  void remove_resource() {
    push([](auto& world) { world.template remove_resource<R>(); });
  }
  // Requests a state change (the last request in a frame wins).
  template <class S>
  void set_state(S next) {
    push([next](auto& world) { world.template resource_mut<NextState<S>>()->set(next); });
  }

  // Queues `command`, a callable taking World&.
  template <class F>
  void push(F command) {
    queue_.emplace_back([command = std::move(command)](World* world) mutable { command(*world); });
  }
  bool empty() const { return queue_.empty(); }
  // Hands the queued commands over, leaving the queue empty.
  std::vector<Command> take() { return std::exchange(queue_, {}); }

 private:
  Entity reserve_entity();

  World* world_;
  std::vector<Command> queue_;
};

template <class C>
EntityCommands& EntityCommands::insert(C component) {
  commands_->push([entity = entity_, component = std::move(component)](auto& world) mutable {
    world.insert(entity, std::move(component));
  });
  return *this;
}

template <class C>
EntityCommands& EntityCommands::remove() {
  commands_->push([entity = entity_](auto& world) { world.template remove<C>(entity); });
  return *this;
}

}  // namespace engine
