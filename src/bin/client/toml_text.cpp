/*
 * Renders one float or one string as TOML value text. The two functions are independent, keep no
 * state and return the bare value, with no key or line break.
 */
#include "src/bin/client/toml_text.hpp"

#include <fmt/format.h>

#include "engine/text/utf8.hpp"

namespace client::toml_text {

std::string format_float(float value) {
  std::string text = fmt::format("{}", static_cast<double>(value));
  // 70.0f formats as "70", which TOML reads as an integer, so it becomes "70.0".
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // "n": inf and nan
  return text;
}

std::optional<std::string> basic_string(std::string_view text) {
  if (!engine::text::is_valid_utf8(text)) return std::nullopt;
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
          out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
        else
          out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace client::toml_text
