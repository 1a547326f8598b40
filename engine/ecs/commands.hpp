#pragma once
// Structural changes queued by systems and applied at sync points (after each schedule run and
// between the links of a chain), so queries stay valid while systems run.

#include <tuple>
#include <utility>
#include <vector>

#include "engine/ecs/command_queue.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/state.hpp"

namespace engine {

class World;
class Commands;

namespace detail {
// Gives a reserved entity its components. A run of these is applied together: the target
// table and its columns are looked up once for the run.
template <class... C>
struct SpawnCommand {
  static constexpr bool kRunsTogether = true;

  SpawnCommand(Entity entity, C&&... components)
      : entity(entity), components(std::move(components)...) {}

  Entity entity;
  std::tuple<C...> components;

  void operator()(auto& world) {
    std::apply([&](C&... values) { world.insert(entity, std::move(values)...); }, components);
  }
  static size_t apply_run(auto& world, CommandRun<SpawnCommand> run) {
    return world.apply_spawns(run);
  }
};
// Despawns `entity`; a run of these is applied in one call.
struct DespawnCommand {
  static constexpr bool kRunsTogether = true;

  Entity entity;

  void operator()(auto& world) { world.despawn(entity); }
  static size_t apply_run(auto& world, CommandRun<DespawnCommand> run) {
    return world.apply_despawns(run);
  }
};
}  // namespace detail

// Commands for one entity. The world's templates are reached through generic lambdas, which
// are only instantiated once World is complete.
class EntityCommands {
 public:
  EntityCommands(Commands& commands, Entity entity) : commands_(&commands), entity_(entity) {}

  Entity id() const { return entity_; }
  template <class C>
  EntityCommands& insert(C component);
  // As insert, but an entity despawned before the command applies is skipped quietly: for
  // systems that tag whatever they find while other commands may remove it in the same frame.
  template <class C>
  EntityCommands& try_insert(C component);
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
  explicit Commands(World& world) : world_(&world) {}

  // Spawns an entity whose id is valid at once; it and its components arrive at the sync
  // point (queries see it from then on).
  template <class... C>
  EntityCommands spawn(C... components) {
    Entity entity = reserve_entity();
    if constexpr (sizeof...(C) > 0) {
      queue_.emplace<detail::SpawnCommand<C...>>(entity, std::move(components)...);
    } else {
      push([entity](auto& world) { world.place_reserved(entity); });
    }
    return EntityCommands(*this, entity);
  }
  EntityCommands entity(Entity entity) { return EntityCommands(*this, entity); }

  template <class R>
  void insert_resource(R value) {
    push([value = std::move(value)](auto& world) mutable {
      world.insert_resource(std::move(value));
    });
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
    queue_.push(std::move(command));
  }
  bool empty() const { return queue_.empty(); }
  // For the sync point: the queued commands, with an emptied queue put in their place, and
  // the same queue back once applied, so their blocks are used again.
  detail::CommandQueue take();
  void give_back(detail::CommandQueue applied) { spare_.push_back(std::move(applied)); }

 private:
  Entity reserve_entity();  // defined with World

  World* world_;
  detail::CommandQueue queue_;
  std::vector<detail::CommandQueue> spare_;
};

template <class C>
EntityCommands& EntityCommands::insert(C component) {
  commands_->push([entity = entity_, component = std::move(component)](auto& world) mutable {
    world.insert(entity, std::move(component));
  });
  return *this;
}

template <class C>
EntityCommands& EntityCommands::try_insert(C component) {
  commands_->push([entity = entity_, component = std::move(component)](auto& world) mutable {
    if (world.is_alive(entity)) world.insert(entity, std::move(component));
  });
  return *this;
}

template <class C>
EntityCommands& EntityCommands::remove() {
  commands_->push([entity = entity_](auto& world) { world.template remove<C>(entity); });
  return *this;
}

}  // namespace engine
