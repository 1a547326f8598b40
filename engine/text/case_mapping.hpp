#pragma once
// Unicode case mapping of single characters, with the full mappings that turn one character
// into several (ß becomes SS).

#include <string>

namespace engine::text {

// The upper-case form of `code_point` as UTF-8; a character without one comes back unchanged.
std::string upper_case(char32_t code_point);

}  // namespace engine::text
