#pragma once
// The pieces of TOML text the client writes itself: the reader library's own float formatting
// does not give the shortest round-trip form the files promise.

#include <optional>
#include <string>
#include <string_view>

namespace client::toml_text {

// A 32-bit float widened to 64 bits, in the shortest form that reads back as that value, with a
// fractional part kept on whole numbers: 70.0, 0.550000011920929, 1e+20, inf.
std::string format_float(float value);

// A TOML basic string ("..." with escapes), or nothing when `text` is not valid UTF-8.
std::optional<std::string> basic_string(std::string_view text);

}  // namespace client::toml_text
