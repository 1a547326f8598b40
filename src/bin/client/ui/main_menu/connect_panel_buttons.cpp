/*
 * Turns keyboard and pointer input on the panel's two buttons into one path, the `Interaction`
 * component. The focus system colours the borders and, on a key press, writes a pressed state onto
 * the focused button. The Connect system reacts to changed interactions, whichever input caused
 * them, by recolouring the button and validating on a press.
 */
#include "src/bin/client/ui/main_menu/connect_panel_buttons.hpp"

#include "engine/log/log.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_focus.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_validation.hpp"
#include "src/bin/client/ui/palette.hpp"

namespace client::ui::main_menu {
namespace {

using engine::input::KeyCode;
using engine::ui::BorderColor;
using engine::ui::Interaction;
using engine::ui::InteractionState;

template <class Marker>
void show_focus(engine::World& world, bool focused) {
  BorderColor border =
      BorderColor::all(focused ? palette::accent() : engine::ui::Color::transparent());
  for (auto [color] : world.query<BorderColor, engine::With<Marker>>()) color.set_if_neq(border);
}

template <class Marker>
void press(engine::World& world) {
  for (auto [interaction] : world.query<Interaction, engine::With<Marker>>())
    interaction.set_if_neq(Interaction::pressed());
}

}  // namespace

void handle_main_menu_button_focus(engine::World& world) {
  FocusedInput focus = world.resource<FocusedInput>();
  // Borders are drawn before the key checks below, which return early on frames without a key
  // press; focus must show on those frames too.
  show_focus<ConnectButton>(world, focus == FocusedInput::Connect);
  show_focus<MainMenuSettingsButton>(world, focus == FocusedInput::Settings);

  const auto* keys = world.get_resource<engine::input::ButtonInput<KeyCode>>();
  if (!keys || !keys->any_just_pressed({KeyCode::Enter, KeyCode::NumpadEnter, KeyCode::Space}))
    return;
  if (!connect_panel_takes_keys(world)) return;
  // Focus on a text field matches neither case, so a space typed there presses no button.
  if (focus == FocusedInput::Settings) press<MainMenuSettingsButton>(world);
  if (focus == FocusedInput::Connect) press<ConnectButton>(world);
}

void handle_connect_button(engine::World& world) {
  // The `Changed` filter makes a press count once: a button held down over several frames is
  // validated on the first, not on each.
  for (auto [interaction, background] :
       world.query<const Interaction, engine::ui::BackgroundColor, engine::With<ConnectButton>,
                   engine::Changed<Interaction>>()) {
    switch (interaction.state) {
      case InteractionState::Hovered:
        background.set_if_neq({palette::accent_hovered()});
        break;
      case InteractionState::None:
        background.set_if_neq({palette::accent()});
        break;
      case InteractionState::Pressed: {
        background.set_if_neq({palette::accent_pressed()});
        // When validation refuses, the pressed colour stays until the next interaction change and
        // nothing is logged.
        if (!validate_connect_request(world)) break;
        const MainMenuInput& input = world.resource<MainMenuInput>();
        engine::log::info("client::ui::main_menu", "Connecting to {} as {}", input.server_address,
                          input.username);
        break;
      }
    }
  }
}

}  // namespace client::ui::main_menu
