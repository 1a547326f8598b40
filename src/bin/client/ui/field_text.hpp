#pragma once
// Text operations of the UI's one-line fields, on UTF-8 strings, always at the end of the
// text (the fields have no caret position).

#include <cstddef>
#include <string>
#include <string_view>

namespace client::ui {

// `text` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);
// Code points below 32 and from 127 to 159.
bool is_control_character(char32_t code_point);
// `text` without its control characters, malformed UTF-8 replaced by U+FFFD.
std::string without_control_characters(std::string_view text);
// Text that shows as what it is, on one line: control characters, line and paragraph separators
// and bidirectional formatting characters (which reorder what follows them) removed, malformed
// UTF-8 replaced by U+FFFD, cut back to a whole character within `limit` bytes.
std::string single_line_text(std::string_view text, std::size_t limit);
// Removes the last whole character, if any.
void remove_last_character(std::string& text);
// Appends as much of `addition` as keeps `text` within `limit` bytes, cut back to the last
// whole character.
void append_within(std::string& text, std::string_view addition, std::size_t limit);

}  // namespace client::ui
