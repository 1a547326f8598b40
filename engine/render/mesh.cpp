/*
 * Checks triangle lists and derives smooth normals and tangents for them. Both derivations add a
 * vector per triangle to its three corners, then bring each vertex's sum to unit length. Tangents
 * are built against the normals, so those have to be filled first. Neither derivation compares
 * indices with the array sizes, so the mesh should pass validation beforehand.
 */
#include "engine/render/mesh.hpp"

#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

namespace engine::render {

std::optional<std::string> Mesh::validate() const {
  std::size_t count = positions.size();
  if ((!normals.empty() && normals.size() != count) || (!uvs.empty() && uvs.size() != count) ||
      (!tangents.empty() && tangents.size() != count)) {
    return fmt::format(
        "attribute arrays differ in length ({} positions, {} normals, {} uvs, {} tangents)", count,
        normals.size(), uvs.size(), tangents.size());
  }
  if (indices.size() % 3 != 0) {
    return fmt::format("{} indices do not make whole triangles", indices.size());
  }
  for (std::uint32_t index : indices) {
    if (index >= count) return fmt::format("index {} is out of range ({} vertices)", index, count);
  }
  return std::nullopt;
}

void compute_normals(Mesh& mesh) {
  mesh.normals.assign(mesh.positions.size(), glm::vec3(0.0f));
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
    // The cross product is left unnormalised because its length is twice the triangle's area: legs
    // of 2 and 3 at a right angle add a vector of length 6, so larger faces weigh more.
    glm::vec3 face =
        glm::cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
    mesh.normals[a] += face;
    mesh.normals[b] += face;
    mesh.normals[c] += face;
  }
  for (glm::vec3& n : mesh.normals) {
    float length = glm::length(n);
    // Vertices no triangle uses, or whose faces cancel out, sum to zero; they get +Y instead of a
    // division by zero.
    n = length > 0.0f ? n / length : glm::vec3(0.0f, 1.0f, 0.0f);
  }
}

bool generate_tangents(Mesh& mesh) {
  std::size_t count = mesh.positions.size();
  if (mesh.normals.size() != count || mesh.uvs.size() != count) return false;
  std::vector<glm::vec3> tan(count, glm::vec3(0.0f));
  std::vector<glm::vec3> bitan(count, glm::vec3(0.0f));
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    std::uint32_t ids[3] = {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]};
    glm::vec3 e1 = mesh.positions[ids[1]] - mesh.positions[ids[0]];
    glm::vec3 e2 = mesh.positions[ids[2]] - mesh.positions[ids[0]];
    glm::vec2 d1 = mesh.uvs[ids[1]] - mesh.uvs[ids[0]];
    glm::vec2 d2 = mesh.uvs[ids[2]] - mesh.uvs[ids[0]];
    float det = d1.x * d2.y - d2.x * d1.y;
    // A triangle with almost no UV area gives no tangent direction, and dividing by its
    // determinant would blow up. Its corners can still gather tangents from neighbouring
    // triangles.
    if (std::abs(det) < 1e-12f) continue;
    float r = 1.0f / det;
    glm::vec3 t = (e1 * d2.y - e2 * d1.y) * r;
    glm::vec3 b = (e2 * d1.x - e1 * d2.x) * r;
    for (std::uint32_t id : ids) {
      tan[id] += t;
      bitan[id] += b;
    }
  }
  mesh.tangents.resize(count);
  for (std::size_t v = 0; v < count; ++v) {
    glm::vec3 n = mesh.normals[v];
    glm::vec3 t = tan[v] - n * glm::dot(n, tan[v]);
    if (glm::dot(t, t) < 1e-20f) {
      // Degenerate UVs: any unit vector orthogonal to the normal keeps normal mapping defined.
      t = std::abs(n.x) < 0.9f ? glm::cross(n, glm::vec3(1, 0, 0))
                               : glm::cross(n, glm::vec3(0, 1, 0));
    }
    t = glm::normalize(t);
    // The sign records mirrored UVs. With n = +Z and t = +X the cross product is +Y, so a summed
    // bitangent of -Y gives -1; a zero sum gives +1.
    float w = glm::dot(glm::cross(n, t), bitan[v]) < 0.0f ? -1.0f : 1.0f;
    mesh.tangents[v] = glm::vec4(t, w);
  }
  return true;
}

}  // namespace engine::render
