#pragma once
// The parts of a glTF document that the collision-mesh reader walks: node trees with their
// transforms and meshes, and where each mesh's positions lie in the binary chunk. Reading
// checks every index, refuses node trees with cycles, shared children or more than
// `kMaxNodeDepth` levels, and refuses fields of the wrong kind.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

namespace quarvel::assets {

inline constexpr int kMaxNodeDepth = 256;

// Where a primitive's positions lie: `count` elements of three floats, `stride` bytes apart,
// the first at `offset` in the binary chunk.
struct PositionData {
  std::uint64_t offset = 0;
  std::uint64_t stride = 12;
  std::uint64_t count = 0;
};

struct GltfMesh {
  std::string name;
  // One per primitive that has positions in a buffer view.
  std::vector<PositionData> positions;
};

struct GltfNode {
  std::string name;
  glm::mat4 local{1.0f};
  std::optional<size_t> mesh;
  std::vector<size_t> children;
};

struct GltfDocument {
  std::vector<GltfNode> nodes;
  std::vector<GltfMesh> meshes;
  std::vector<std::vector<size_t>> scenes;  // each scene's root nodes
  std::vector<size_t> roots;                // nodes that are no other node's child, in order
};

// Reads the document from the JSON chunk; an error says what is wrong.
std::expected<GltfDocument, std::string> read_gltf_document(std::string_view json);

}  // namespace quarvel::assets
