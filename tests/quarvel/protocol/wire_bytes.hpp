/*
 * Appends values to a byte vector through chained calls, each copying the value's memory as it
 * stands. The integers therefore come out lowest byte first only on a little-endian host.
 */
#pragma once
// Spells out wire bytes in tests: `WireBytes{}.u32(13).u8(1)` is 0D 00 00 00 01.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace quarvel::protocol::test {

struct WireBytes {
  std::vector<std::uint8_t> bytes;

  WireBytes& raw(std::initializer_list<std::uint8_t> values) {
    bytes.insert(bytes.end(), values);
    return *this;
  }
  WireBytes& u8(std::uint8_t v) { return put(&v, 1); }
  WireBytes& u32(std::uint32_t v) { return put(&v, 4); }
  WireBytes& u64(std::uint64_t v) { return put(&v, 8); }
  WireBytes& f32(float v) { return put(&v, 4); }
  WireBytes& f32s(int count, float v = 0) {
    for (int i = 0; i < count; ++i) f32(v);
    return *this;
  }
  WireBytes& str(std::string_view text) {
    // The length goes first, as eight bytes counting bytes and not characters; no terminator
    // follows.
    u64(text.size());
    return put(text.data(), text.size());
  }
  // Lets a finished chain be passed where a byte vector is expected.
  operator std::vector<std::uint8_t>() const { return bytes; }

 private:
  WireBytes& put(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return *this;
  }
};

}  // namespace quarvel::protocol::test
