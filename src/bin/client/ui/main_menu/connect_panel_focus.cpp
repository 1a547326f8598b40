/*
 * Keeps the `FocusedInput` resource in step with Tab, Escape and presses on the two text fields.
 * Keys count only while `connect_panel_takes_keys` allows them, but field presses are read either
 * way. A handled Tab or Escape ends the call, so a field press in that same frame is not looked
 * at. Escape and a field press also clear `TextSelection`, while Tab leaves its flags as they are.
 */
#include "src/bin/client/ui/main_menu/connect_panel_focus.hpp"

#include "engine/render/visibility.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/menu_transition.hpp"

namespace client::ui::main_menu {
namespace {

using engine::input::KeyCode;

// The `Changed` filter limits this to interactions that changed, so a press held over several
// frames does not keep claiming the focus.
template <class Field>
bool field_pressed(engine::World& world) {
  bool pressed = false;
  for (auto [interaction] : world.query<const engine::ui::Interaction, engine::With<Field>,
                                        engine::Changed<engine::ui::Interaction>>()) {
    pressed = pressed || interaction.state == engine::ui::InteractionState::Pressed;
  }
  return pressed;
}

}  // namespace

bool connect_panel_takes_keys(const engine::World& world) {
  const auto* sequence = world.get_resource<MenuTransitionState>();
  // A missing `MenuTransitionState` counts as a finished sequence; only one that is present and
  // not done blocks the keys.
  if (sequence && !sequence->done()) return false;
  for (auto [visibility] :
       world.query<const engine::render::Visibility, engine::With<ConnectPanelContainer>>()) {
    if (visibility == engine::render::Visibility::Visible) return true;
  }
  return false;
}

// Forward order is Username, ServerAddress, Connect, Settings, then Username again. From None, Tab
// enters at Username and Shift+Tab at Settings.
FocusedInput next_focus(FocusedInput now, bool backwards) {
  using enum FocusedInput;
  switch (now) {
    case None:
      return backwards ? Settings : Username;
    case Username:
      return backwards ? Settings : ServerAddress;
    case ServerAddress:
      return backwards ? Username : Connect;
    case Connect:
      return backwards ? ServerAddress : Settings;
    case Settings:
      return backwards ? Connect : Username;
  }
  return None;
}

void handle_input_field_clicks(engine::World& world) {
  const auto* keys = world.get_resource<engine::input::ButtonInput<KeyCode>>();
  auto focus = world.resource_mut<FocusedInput>();
  if (keys && connect_panel_takes_keys(world)) {
    if (keys->just_pressed(KeyCode::Tab)) {
      bool shift = keys->any_pressed({KeyCode::ShiftLeft, KeyCode::ShiftRight});
      focus.set_if_neq(next_focus(focus.read(), shift));
      return;
    }
    if (keys->just_pressed(KeyCode::Escape)) {
      focus.set_if_neq(FocusedInput::None);
      world.resource_mut<TextSelection>().set_if_neq(TextSelection{});
      return;
    }
  }
  // Both fields pressed in one frame: the server-address field wins.
  for (FocusedInput field : {FocusedInput::Username, FocusedInput::ServerAddress}) {
    bool pressed = field == FocusedInput::Username ? field_pressed<UsernameInput>(world)
                                                   : field_pressed<ServerAddressInput>(world);
    if (!pressed) continue;
    focus.set_if_neq(field);
    world.resource_mut<TextSelection>().set_if_neq(TextSelection{});
  }
}

}  // namespace client::ui::main_menu
