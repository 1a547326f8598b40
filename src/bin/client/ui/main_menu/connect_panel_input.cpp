#include "src/bin/client/ui/main_menu/connect_panel_input.hpp"

#include "engine/text/utf8.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/ui/clipboard.hpp"
#include "src/bin/client/ui/field_text.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_focus.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_validation.hpp"

namespace client::ui::main_menu {
namespace {

using engine::input::KeyCode;

// The focused field's text, its select-all flag and its limit.
struct FocusedField {
  std::string* text;
  bool* selected;
  std::size_t limit;
};

std::optional<FocusedField> focused_field(FocusedInput focus, MainMenuInput& input,
                                          TextSelection& selection) {
  if (focus == FocusedInput::Username)
    return FocusedField{&input.username, &selection.username_selected, kUsernameLimit};
  if (focus == FocusedInput::ServerAddress)
    return FocusedField{&input.server_address, &selection.server_address_selected,
                        kServerAddressLimit};
  return std::nullopt;
}

// A selected field is replaced by what comes next: emptied first.
void replace_selection(FocusedField& field) {
  if (!*field.selected) return;
  field.text->clear();
  *field.selected = false;
}

// Typed text appends character by character while the field is below its limit, so the last
// character may pass the limit by up to three bytes.
void type_text(FocusedField& field, std::string_view typed) {
  for (const engine::text::DecodedChar& c : engine::text::decode_utf8(typed)) {
    if (is_control_character(c.code_point)) continue;
    replace_selection(field);
    if (field.text->size() < field.limit) engine::text::append_utf8(*field.text, c.code_point);
  }
}

// Ctrl+A, Ctrl+C, Ctrl+V; false for any other key held with Control.
bool handle_shortcut(const engine::input::ButtonInput<KeyCode>& keys, FocusedInput focus,
                     engine::World& world) {
  if (keys.just_pressed(KeyCode::KeyA)) {
    if (focus == FocusedInput::Username || focus == FocusedInput::ServerAddress)
      world.resource_mut<TextSelection>().set_if_neq(
          {focus == FocusedInput::Username, focus == FocusedInput::ServerAddress});
    return true;
  }
  if (keys.just_pressed(KeyCode::KeyC)) {
    const TextSelection& selection = world.resource<TextSelection>();
    const MainMenuInput& input = world.resource<MainMenuInput>();
    if (focus == FocusedInput::Username && selection.username_selected)
      world.resource<UiClipboard>().write(input.username);
    if (focus == FocusedInput::ServerAddress && selection.server_address_selected)
      world.resource<UiClipboard>().write(input.server_address);
    return true;
  }
  if (keys.just_pressed(KeyCode::KeyV)) {
    std::optional<std::string> pasted = world.resource<UiClipboard>().read();
    if (!pasted) return true;
    auto input = world.resource_mut<MainMenuInput>();
    auto selection = world.resource_mut<TextSelection>();
    if (auto field = focused_field(focus, *input, *selection)) {
      replace_selection(*field);
      append_within(*field->text, without_control_characters(*pasted), field->limit);
    }
    return true;
  }
  return false;
}

}  // namespace

void handle_text_input(engine::World& world) {
  // This frame's text is taken every frame, so text typed while no field takes it never
  // reaches a field later.
  std::string typed;
  if (world.contains_resource<engine::Messages<engine::input::TextInput>>()) {
    for (const engine::input::TextInput& text : world.read_messages<engine::input::TextInput>())
      typed += text.text;
  }
  const auto* keys = world.get_resource<engine::input::ButtonInput<KeyCode>>();
  if (!keys || !connect_panel_takes_keys(world)) return;

  FocusedInput focus = world.resource<FocusedInput>();
  if (keys->any_just_pressed({KeyCode::Enter, KeyCode::NumpadEnter})) {
    // On a focused button Enter presses that button (its own handler acts) instead.
    if (focus != FocusedInput::Connect && focus != FocusedInput::Settings)
      validate_connect_request(world);
    return;
  }
  if (focus == FocusedInput::None) return;

  bool control = keys->any_pressed({KeyCode::ControlLeft, KeyCode::ControlRight});
  if (control && handle_shortcut(*keys, focus, world)) return;

  if (focus != FocusedInput::Username && focus != FocusedInput::ServerAddress) return;
  if (keys->just_pressed(KeyCode::Backspace)) {
    auto input = world.resource_mut<MainMenuInput>();
    auto selection = world.resource_mut<TextSelection>();
    auto field = focused_field(focus, *input, *selection);
    if (*field->selected) {
      replace_selection(*field);
    } else {
      remove_last_character(*field->text);
    }
    return;
  }
  if (keys->just_pressed(KeyCode::Tab) || control || typed.empty()) return;
  auto input = world.resource_mut<MainMenuInput>();
  auto selection = world.resource_mut<TextSelection>();
  auto field = focused_field(focus, *input, *selection);
  type_text(*field, typed);
}

}  // namespace client::ui::main_menu
