#pragma once
// The GLB container: a 12-byte header, a JSON chunk, and an optional binary chunk. Every length
// is checked against the bytes given before anything is read.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarvel::assets {

struct GlbChunks {
  std::string_view json;
  std::optional<std::span<const std::uint8_t>> bin;
};

// The chunks of a GLB file, or why the bytes are not one.
std::expected<GlbChunks, std::string> read_glb_container(std::span<const std::uint8_t> bytes);

}  // namespace quarvel::assets
