/*
 * Runs the text fields: it edits the focused TextInputState from typed messages and keys, keeps
 * the game from reading the keyboard meanwhile, and formats the content for display. The code that
 * owns a field sets `focused` and `just_focused`; this code answers with changed text, a
 * `submitted` flag after Enter or a cleared focus after Escape. There is no cursor position: edits
 * happen at the end of the text or, with select_all, to the whole of it.
 */
#include "src/bin/client/ui/text_input.hpp"

#include "engine/input/input_action_plugin.hpp"
#include "engine/text/utf8.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/ui/clipboard.hpp"
#include "src/bin/client/ui/field_text.hpp"

namespace client::ui::text_input {
namespace {

using engine::input::KeyCode;
using engine::ui::Color;

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

std::size_t limit_of(const TextInput& input) {
  // A max_length of 0 means unlimited; the largest size_t lets the size comparisons work without a
  // special case.
  return input.max_length == 0 ? kNoLimit : input.max_length;
}

// Does nothing without a selection, so it can be called ahead of every insertion.
void replace_selection(TextInputState& state) {
  if (!state.select_all) return;
  state.text.clear();
  state.select_all = false;
}

// Ctrl+A, Ctrl+C or Ctrl+V; whether one of them went down.
bool handle_shortcut(engine::World& world, const engine::input::ButtonInput<KeyCode>& keys,
                     const TextInput& input, engine::Mut<TextInputState>& state) {
  if (keys.just_pressed(KeyCode::KeyA)) {
    state->select_all = true;
    return true;
  }
  const UiClipboard* clipboard = world.get_resource<UiClipboard>();
  if (keys.just_pressed(KeyCode::KeyC)) {
    // Without a selection nothing is copied, yet the shortcut still counts as handled.
    if (clipboard && state.read().select_all && !state.read().text.empty())
      clipboard->write(state.read().text);
    return true;
  }
  if (keys.just_pressed(KeyCode::KeyV)) {
    std::optional<std::string> pasted = clipboard ? clipboard->read() : std::nullopt;
    // Leaves before the selection is replaced, so a paste with nothing to insert does not delete
    // the text.
    if (!pasted) return true;
    replace_selection(*state);
    append_within(state->text, without_control_characters(*pasted), limit_of(input));
    return true;
  }
  return false;
}

// Typed characters append while the text is below the limit, so the last one may pass it by up
// to three bytes.
void type_text(const TextInput& input, TextInputState& state, std::string_view typed) {
  for (const engine::text::DecodedChar& c : engine::text::decode_utf8(typed)) {
    if (is_control_character(c.code_point)) continue;
    // Comes after the control character check, so a lone control character does not wipe the
    // selection. Typing "xy" over a selected "abc" gives "xy": the x clears the text and the
    // selection, the y finds none and appends.
    replace_selection(state);
    // With a limit of 2048 and 2047 bytes present, a four byte character is still taken and makes
    // 2051.
    if (state.text.size() < limit_of(input)) engine::text::append_utf8(state.text, c.code_point);
  }
}

}  // namespace

void TextInputPlugin::build(engine::App& app) const {
  app.init_resource<AnyTextInputFocused>();
  // Ahead of the actions' evaluation, so the frame that finds a field focused reads no game key.
  app.add_systems(engine::PreUpdate,
                  engine::chain<update_any_text_input_focused, block_game_input_when_text_focused>()
                      .before<engine::input::update_action_states>());
  app.add_systems(engine::Update, engine::system<handle_text_input_system>());
}

void update_any_text_input_focused(engine::World& world) {
  bool any = false;
  for (auto [state] : world.query<const TextInputState>()) any = any || state.focused;
  auto flag = world.resource_mut<AnyTextInputFocused>();
  if (flag.read().value != any) flag->value = any;
}

void block_game_input_when_text_focused(engine::World& world) {
  // Reads what update_any_text_input_focused has just written, so the two must stay chained in
  // this order.
  const bool typing = world.resource<AnyTextInputFocused>().value;
  auto sources = world.get_resource_mut<engine::input::ActionSources>();
  // The keyboard source should be the opposite of `typing`; equal values mean it is still set for
  // the previous state, and only then is it written.
  if (sources && sources.read().keyboard == typing) sources->keyboard = !typing;
}

void handle_text_input_system(engine::World& world) {
  // Drained on every run, so text typed while no field takes it never reaches one later.
  std::string typed;
  if (world.contains_resource<engine::Messages<engine::input::TextInput>>()) {
    for (const engine::input::TextInput& text : world.read_messages<engine::input::TextInput>())
      typed += text.text;
  }
  const auto* keys = world.get_resource<engine::input::ButtonInput<KeyCode>>();
  if (!keys) return;
  for (auto [input, state] : world.query<const TextInput, TextInputState>()) {
    if (!state.read().focused) continue;
    if (state.read().just_focused) {
      state->just_focused = false;
      continue;
    }
    // The flag lasts from one run to the next, which is the span the field's owner has to act on
    // it.
    if (state.read().submitted) state->submitted = false;
    const bool control = keys->any_pressed({KeyCode::ControlLeft, KeyCode::ControlRight});
    if (control && handle_shortcut(world, *keys, input, state)) continue;
    if (keys->any_just_pressed({KeyCode::Enter, KeyCode::NumpadEnter})) {
      // Text and focus stay as they are; ending the edit is left to the field's owner.
      state->submitted = true;
      continue;
    }
    if (keys->just_pressed(KeyCode::Escape)) {
      state->focused = false;
      state->select_all = false;
      continue;
    }
    if (keys->just_pressed(KeyCode::Backspace)) {
      if (state.read().select_all) {
        replace_selection(*state);
      } else {
        remove_last_character(state->text);
      }
      continue;
    }
    // Reached with Ctrl down for combinations that are no shortcut here; whatever text they
    // produce is not inserted.
    if (control || typed.empty()) continue;
    type_text(input, *state, typed);
    typed.clear();  // the first field to type takes every message
  }
}

void format_text_input_display(const TextInputState& state, std::string& text, Color& text_color,
                               Color& background) {
  format_text_input_display_with_placeholder(state, text, text_color, background, Color::white(),
                                             std::nullopt);
}

void format_text_input_display_with_placeholder(const TextInputState& state, std::string& text,
                                                Color& text_color, Color& background, Color normal,
                                                const std::optional<Placeholder>& placeholder) {
  background = Color::transparent();
  text_color = normal;
  // Empty text has nothing to highlight, so a selection on it falls through to the caret below.
  if (state.focused && state.select_all && !state.text.empty()) {
    text = state.text;
    text_color = Color::black();
    background = Color::srgb(0.039f, 0.518f, 1.0f);
  } else if (state.focused) {
    // The caret exists only in the displayed string; the state's text never contains it.
    text = state.text + "|";
  } else if (state.text.empty() && placeholder) {
    text = placeholder->text;
    text_color = placeholder->color;
  } else {
    text = state.text;
  }
}

}  // namespace client::ui::text_input
