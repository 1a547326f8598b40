/*
 * Registers the input systems and keeps the list of action entities on each context entity. Once a
 * frame every action's bindings become a raw value, the modifiers shape it, and the result is
 * moved into its ActionState, from which the fixed step later takes its own view. The list grows
 * through add_context_action, run as a queued command, and shrinks through
 * despawn_context_actions, run when a context component goes.
 */
#include "engine/input/input_action_plugin.hpp"

#include <algorithm>

#include "engine/input/action_value.hpp"

namespace engine::input {

void InputActionPlugin::build(App& app) const {
  app.init_resource<ActionSources>();
  app.init_resource<ButtonInput<KeyCode>>();
  app.init_resource<ButtonInput<MouseButton>>();
  app.init_resource<Gamepads>();
  app.add_systems(PreUpdate, system<update_action_states>());
  app.add_systems(FixedFirst, system<update_fixed_action_states>());
}

void update_action_states(World& world) {
  const float delta = world.resource<Time>().delta_seconds();
  const ActionSources* sources = world.get_resource<ActionSources>();
  // Default-constructed sources stand in when the world has no ActionSources resource.
  const ActionSources all_on;
  const auto* keys = world.get_resource<ButtonInput<KeyCode>>();
  const auto* mouse = world.get_resource<ButtonInput<MouseButton>>();
  const auto* pads = world.get_resource<Gamepads>();
  for (auto [action, state] : world.query<const ActionBindings, ActionState>()) {
    glm::vec2 raw = binding_value(action.bindings, keys, mouse, pads, sources ? *sources : all_on);
    // Every state is written each frame, so an ordinary write would mark them all as changed even
    // when no input moved.
    advance_action(state.bypass_change_detection(), action, apply_modifiers(raw, action.modifiers),
                   delta);
  }
}

void update_fixed_action_states(World& world) {
  for (auto [state] : world.query<ActionState>())
    advance_fixed_view(state.bypass_change_detection());
}

namespace detail {

void despawn_context_actions(World& world, Entity context, std::uint32_t context_type) {
  Mut<ContextActions> actions = world.get_mut<ContextActions>(context);
  if (!actions) return;
  // One entity can carry several contexts that share this list, so actions of another context type
  // stay. An action without ActionOf belongs to none of them and goes too.
  std::erase_if(actions->actions, [&](Entity action) {
    const ActionOf* of = world.get<ActionOf>(action);
    if (of && of->context_type != context_type) return false;
    world.commands().entity(action).despawn();
    return true;
  });
}

void add_context_action(World& world, Entity context, Entity action) {
  // The context may have gone before its actions arrived.
  if (!world.is_alive(context)) {
    // Without a context no list would hold this action, so no later removal would find it.
    world.despawn(action);
    return;
  }
  if (Mut<ContextActions> actions = world.get_mut<ContextActions>(context)) {
    actions->actions.push_back(action);
  } else {
    world.insert(context, ContextActions{{action}});
  }
}

}  // namespace detail
}  // namespace engine::input
