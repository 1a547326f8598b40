#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/assets/assets.hpp"

namespace engine::render {

using assets::AssetId;
using assets::Assets;
using assets::Handle;

/// A triangle list on the CPU side. Attribute arrays are parallel; `indices` address them.
/// Missing UVs read as zero, missing normals are computed smooth from the triangles
/// and missing tangents are generated when the mesh is uploaded.
struct Mesh {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<glm::vec4> tangents;  ///< xyz tangent, w the bitangent sign
  std::vector<std::uint32_t> indices;

  /// Why the mesh cannot be drawn (ragged arrays, an index out of range, a partial triangle), or
  /// nothing when it is sound.
  std::optional<std::string> validate() const;
};

using MeshHandle = Handle<Mesh>;

/// Smooth normals from the triangles, weighted by triangle area; replaces `normals`.
void compute_normals(Mesh& mesh);

/// Per-vertex tangents from positions, normals and UVs (accumulated per triangle, made orthogonal
/// to the normal, handedness in w); replaces `tangents`. Needs normals and UVs; false without.
bool generate_tangents(Mesh& mesh);

}  // namespace engine::render
