#pragma once
// The input-action layer in an app: contexts, their actions, and the systems that keep the
// actions' states (see action.hpp).

#include <utility>

#include "engine/app/app.hpp"
#include "engine/ecs/type_info.hpp"
#include "engine/input/action.hpp"

namespace engine::input {

// Evaluates every action in PreUpdate and hands the fixed step its view at each step's start.
// Add it after the window plugin, so the actions see the frame's events.
struct InputActionPlugin {
  void build(App& app) const;
};

// System (PreUpdate): each action's value and frame view from the devices.
void update_action_states(World& world);
// System (FixedFirst): each action's fixed view.
void update_fixed_action_states(World& world);

namespace detail {
void despawn_context_actions(World& world, Entity context, std::uint32_t context_type);
void add_context_action(World& world, Entity context, Entity action);
}  // namespace detail

// Makes component `C` an input context: adding it to an entity calls `bind` (which spawns the
// entity's actions through the commands given); removing it, or despawning the entity,
// despawns those actions.
template <class C, class Bind>
void register_input_context(App& app, Bind bind) {
  const std::uint32_t type = engine::detail::type_id<C>();
  app.world().component_hooks<C>().on_add(
      [bind](World& world, Entity entity) { bind(world.commands(), entity); });
  app.world().component_hooks<C>().on_remove([type](World& world, Entity entity) {
    detail::despawn_context_actions(world, entity, type);
  });
}

// Spawns action `A` (a marker type that names it) of context `C` on `context`.
template <class C, class A>
Entity spawn_action(Commands& commands, Entity context, ActionBindings bindings) {
  Entity action = commands
                      .spawn(A{}, ActionOf{context, engine::detail::type_id<C>()},
                             std::move(bindings), ActionState{})
                      .id();
  commands.push(
      [context, action](World& world) { detail::add_context_action(world, context, action); });
  return action;
}

// The state of action `A` of `context`, if it has one.
template <class A>
const ActionState* find_action(const World& world, Entity context) {
  const ContextActions* actions = world.get<ContextActions>(context);
  if (!actions) return nullptr;
  for (Entity action : actions->actions) {
    if (world.has<A>(action)) return world.get<ActionState>(action);
  }
  return nullptr;
}

}  // namespace engine::input
