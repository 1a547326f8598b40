#pragma once

#include <cstddef>
#include <cstdint>

namespace quarvel::protocol {

// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates, code points past
// U+10FFFF or cut sequences.
bool is_valid_utf8(const std::uint8_t* data, std::size_t size);

}  // namespace quarvel::protocol
