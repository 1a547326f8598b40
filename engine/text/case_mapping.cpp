#include "engine/text/case_mapping.hpp"

#include <glib.h>

#include "engine/text/utf8.hpp"

namespace engine::text {

std::string upper_case(char32_t code_point) {
  std::string character;
  append_utf8(character, code_point);
  // GLib applies the special casing table on top of the simple one-to-one mappings.
  gchar* upper = g_utf8_strup(character.data(), static_cast<gssize>(character.size()));
  std::string result = upper ? std::string(upper) : character;
  g_free(upper);
  return result;
}

}  // namespace engine::text
