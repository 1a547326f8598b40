#pragma once
// Single-line text fields of the in-game UI: keyboard editing of the focused field (typing,
// Backspace, select-all, copy and paste, Enter to submit, Escape to leave), the text and colours
// a field shows, and a flag that is up while any field has focus and keeps the keyboard away
// from the game's actions meanwhile (the mouse and gamepad still drive them).
//
// Owners focus a field (set `focused` and `just_focused`, clear `select_all`) and read
// `submitted`. Their systems must run after `handle_text_input_system`: a submit stays up only
// until the field's next run. Systems registered after `TextInputPlugin` in the same schedule
// run after it.

#include <cstddef>
#include <optional>
#include <string>

#include "engine/app/app.hpp"
#include "engine/ui/color.hpp"

namespace client::ui::text_input {

struct TextInput {
  std::size_t max_length = 0;  // bytes typing and pasting may grow the text to; 0: no limit
};

struct TextInputState {
  std::string text;
  bool focused = false;
  bool select_all = false;    // the whole text counts as selected
  bool submitted = false;     // Enter went down in the field; cleared at its next run
  bool just_focused = false;  // the next run takes no key for this field
  bool operator==(const TextInputState&) const = default;
};

// Resource: whether any field has focus (worked out each frame from the last frame's fields).
struct AnyTextInputFocused {
  bool value = false;
};

struct TextInputPlugin {
  void build(engine::App& app) const;
};

void update_any_text_input_focused(engine::World& world);
// Switches the input-action layer's keyboard source off while a field has focus, on otherwise.
void block_game_input_when_text_focused(engine::World& world);
void handle_text_input_system(engine::World& world);

struct Placeholder {
  std::string text;
  engine::ui::Color color;
};

// Focused: the text with a caret "|", or, selected and not empty, the text in black on the
// accent; not focused: the text in white, on transparent.
void format_text_input_display(const TextInputState& state, std::string& text,
                               engine::ui::Color& text_color, engine::ui::Color& background);
// As above with `normal` for white; an empty unfocused field shows the placeholder, if any.
void format_text_input_display_with_placeholder(const TextInputState& state, std::string& text,
                                                engine::ui::Color& text_color,
                                                engine::ui::Color& background,
                                                engine::ui::Color normal,
                                                const std::optional<Placeholder>& placeholder);

}  // namespace client::ui::text_input
