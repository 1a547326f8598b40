#pragma once
// Outside text shown or logged on one line: what would break the line, reorder what follows it
// or pass for something else is taken out, and the rest is cut back to a whole character.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::text {

// Code points below 32 and from 127 to 159.
bool is_control_character(char32_t code_point);

// Text that shows as what it is, on one line: control characters, line and paragraph separators
// and bidirectional formatting characters (which reorder what follows them) removed, malformed
// UTF-8 replaced by U+FFFD, cut back to a whole character within `limit` bytes.
std::string single_line_text(std::string_view text, std::size_t limit);

}  // namespace engine::text
