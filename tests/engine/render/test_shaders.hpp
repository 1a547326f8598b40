#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace test::shader_code {

extern const std::span<const unsigned char> gradient_frag;

/// SPIR-V words of a compiled test shader.
inline std::vector<std::uint32_t> words(std::span<const unsigned char> bytes) {
  std::vector<std::uint32_t> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

}  // namespace test::shader_code
