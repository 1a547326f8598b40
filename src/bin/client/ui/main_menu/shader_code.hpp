#pragma once
// SPIR-V of the main menu's shaders, compiled from ./shaders at build time.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace client::ui::main_menu::shader_code {

extern const std::span<const unsigned char> aurora_frag;
extern const std::span<const unsigned char> progress_bar_gradient_frag;

// The module as the renderer takes it: 32-bit words.
inline std::vector<std::uint32_t> words(std::span<const unsigned char> bytes) {
  std::vector<std::uint32_t> out(bytes.size() / sizeof(std::uint32_t));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(std::uint32_t));
  return out;
}

}  // namespace client::ui::main_menu::shader_code
