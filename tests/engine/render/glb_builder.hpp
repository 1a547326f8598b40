#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

/// A GLB container around `json` and an optional binary chunk, padded as the format requires.
inline std::vector<std::uint8_t> make_glb(std::string json, std::vector<std::uint8_t> bin) {
  while (json.size() % 4 != 0) json.push_back(' ');
  while (bin.size() % 4 != 0) bin.push_back(0);
  std::vector<std::uint8_t> out;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  std::uint32_t total = 12 + 8 + static_cast<std::uint32_t>(json.size()) +
                        (bin.empty() ? 0 : 8 + static_cast<std::uint32_t>(bin.size()));
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  put32(2);
  put32(total);
  put32(static_cast<std::uint32_t>(json.size()));
  put32(0x4E4F534A);  // JSON
  out.insert(out.end(), json.begin(), json.end());
  if (!bin.empty()) {
    put32(static_cast<std::uint32_t>(bin.size()));
    put32(0x004E4942);  // BIN
    out.insert(out.end(), bin.begin(), bin.end());
  }
  return out;
}

/// Appends the bytes of trivially copyable values.
template <class T>
void append_bytes(std::vector<std::uint8_t>& out, const std::vector<T>& values) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(values.data());
  out.insert(out.end(), p, p + values.size() * sizeof(T));
}

}  // namespace test
