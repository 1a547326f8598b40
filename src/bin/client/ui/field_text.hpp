#pragma once
// Text operations of the UI's one-line fields, on UTF-8 strings, always at the end of the
// text (the fields have no caret position).

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/text/single_line.hpp"

namespace client::ui {

using engine::text::is_control_character;
using engine::text::single_line_text;

// `text` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);
// `text` without its control characters, malformed UTF-8 replaced by U+FFFD.
std::string without_control_characters(std::string_view text);
// Removes the last whole character, if any.
void remove_last_character(std::string& text);
// Appends as much of `addition` as keeps `text` within `limit` bytes, cut back to the last
// whole character.
void append_within(std::string& text, std::string_view addition, std::size_t limit);

}  // namespace client::ui
