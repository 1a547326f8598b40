/*
 * Copies the menu's state into the nodes of the connect panel, one way: the input, focus and
 * selection resources are read, and text, colours and borders are written. Each system works out
 * the full look from the current state, so no earlier look has to be undone. Nodes are found by
 * marker, and a missing node is skipped.
 */
#include "src/bin/client/ui/main_menu/connect_panel_display.hpp"

#include <optional>
#include <string>

#include "engine/ui/components.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/palette.hpp"

namespace client::ui::main_menu {
namespace {

using engine::ui::Color;

// The one field with `Marker`; none when there is no such field or more than one.
template <class Marker>
std::optional<engine::Entity> single_field(engine::World& world) {
  auto found = world.query<engine::Entity, engine::With<Marker>>().single();
  if (!found) return std::nullopt;
  return std::get<0>(*found);
}

// Compares through `read()` first, so the text is opened for writing only when it differs.
void set_text(engine::Mut<engine::ui::Text> text, const std::string& value) {
  if (text.read().value != value) text->value = value;
}

// For the value "bob": unfocused shows "bob" in white, focused shows "bob|", and focused with the
// selection on shows "bob" in black on the accent colour. The bar exists only in the shown text
// and never enters the stored value.
template <class Marker>
void show_field(engine::World& world, const std::string& value, bool focused, bool selected) {
  auto field = single_field<Marker>(world);
  if (!field) return;
  const engine::Children* children = world.get<engine::Children>(*field);
  if (!children) return;
  // An empty value has nothing to highlight, so a selected but empty field still shows the bar
  // alone.
  const bool show_selection = focused && selected && !value.empty();
  for (engine::Entity child : children->entities) {
    if (!world.has<InputFieldText>(child)) continue;
    if (auto text = world.get_mut<engine::ui::Text>(child))
      set_text(text, show_selection ? value : focused ? value + "|" : value);
    if (auto color = world.get_mut<engine::ui::TextColor>(child))
      color.set_if_neq({show_selection ? Color::black() : Color::white()});
    if (auto background = world.get_mut<engine::ui::BackgroundColor>(child))
      background.set_if_neq({show_selection ? palette::accent() : Color::transparent()});
  }
}

// Colours the box itself, whereas `show_field` changes the text node inside it.
template <class Marker>
void show_border(engine::World& world, bool focused) {
  auto field = single_field<Marker>(world);
  if (!field) return;
  if (auto border = world.get_mut<engine::ui::BorderColor>(*field))
    border.set_if_neq(
        engine::ui::BorderColor::all(focused ? palette::accent() : palette::field_border()));
}

}  // namespace

void update_input_fields(engine::World& world) {
  const MainMenuInput& input = world.resource<MainMenuInput>();
  FocusedInput focus = world.resource<FocusedInput>();
  // The selection flags are kept per field and may be set without focus; `show_field` ignores them
  // then.
  const TextSelection& selection = world.resource<TextSelection>();
  show_field<UsernameInput>(world, input.username, focus == FocusedInput::Username,
                            selection.username_selected);
  show_field<ServerAddressInput>(world, input.server_address, focus == FocusedInput::ServerAddress,
                                 selection.server_address_selected);
}

void update_input_field_borders(engine::World& world) {
  FocusedInput focus = world.resource<FocusedInput>();
  show_border<UsernameInput>(world, focus == FocusedInput::Username);
  show_border<ServerAddressInput>(world, focus == FocusedInput::ServerAddress);
}

void update_error_message(engine::World& world) {
  const auto& error = world.resource<MainMenuInput>().error_message;
  // No error becomes an empty string, which clears the previous message.
  for (auto [text] : world.query<engine::ui::Text, engine::With<ErrorMessageText>>())
    set_text(text, error.value_or(""));
}

}  // namespace client::ui::main_menu
