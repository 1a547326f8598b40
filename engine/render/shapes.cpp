/*
 * Builds triangle meshes for simple solids and flat shapes, each centred on the origin. The
 * flat-faced shapes are assembled from quads, the round ones from rows of vertices around the Y
 * axis or by splitting an icosahedron. Positions, normals and UVs are appended in step, so one
 * index addresses all three. With positive sizes, triangles run counter-clockwise seen from
 * outside. Every builder ends by handing its filled mesh to a shared last step that adds tangents.
 */
#include "engine/render/shapes.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include <glm/geometric.hpp>

namespace engine::render {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Appends a quad whose corners run counter-clockwise seen from its front: origin, +u, +u+v, +v.
void add_quad(Mesh& mesh, glm::vec3 origin, glm::vec3 u, glm::vec3 v, glm::vec3 normal) {
  // Taken before the corners are pushed, so the indices stay right when the mesh already holds
  // other quads.
  auto base = static_cast<std::uint32_t>(mesh.positions.size());
  glm::vec3 corners[4] = {origin, origin + u, origin + u + v, origin + v};
  // Texture v runs downwards, so the two corners at +v get 0 and the image stands upright along
  // `v`.
  glm::vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    mesh.positions.push_back(corners[i]);
    mesh.normals.push_back(normal);
    mesh.uvs.push_back(uvs[i]);
  }
  // The winding follows cross(u, v) while the normal is stored as passed, so callers must choose
  // `u` and `v` so that their cross product points along `normal`.
  mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Runs last because tangents belong to complete geometry; a vertex appended afterwards would have
// none.
Mesh finish(Mesh mesh) {
  generate_tangents(mesh);
  return mesh;
}

}  // namespace

// Corners are not shared between faces: 6 quads of 4 give 24 vertices, so each face keeps its own
// flat normal and full UV square.
Mesh cuboid(glm::vec3 size) {
  glm::vec3 h = size * 0.5f;
  Mesh mesh;
  // Each face: origin at its bottom-left seen from outside, u to the right, v upwards.
  add_quad(mesh, {-h.x, -h.y, h.z}, {size.x, 0, 0}, {0, size.y, 0}, {0, 0, 1});    // +Z
  add_quad(mesh, {h.x, -h.y, -h.z}, {-size.x, 0, 0}, {0, size.y, 0}, {0, 0, -1});  // -Z
  add_quad(mesh, {h.x, -h.y, h.z}, {0, 0, -size.z}, {0, size.y, 0}, {1, 0, 0});    // +X
  add_quad(mesh, {-h.x, -h.y, -h.z}, {0, 0, size.z}, {0, size.y, 0}, {-1, 0, 0});  // -X
  add_quad(mesh, {-h.x, h.y, h.z}, {size.x, 0, 0}, {0, 0, -size.z}, {0, 1, 0});    // +Y
  add_quad(mesh, {-h.x, -h.y, -h.z}, {size.x, 0, 0}, {0, 0, size.z}, {0, -1, 0});  // -Y
  return finish(std::move(mesh));
}

// Lies in the XZ plane facing +Y, so `size.y` is the extent along Z. The quad's v axis points to
// -Z, which makes cross(u, v) point up.
Mesh plane(glm::vec2 size) {
  Mesh mesh;
  add_quad(mesh, {-size.x * 0.5f, 0, size.y * 0.5f}, {size.x, 0, 0}, {0, 0, -size.y}, {0, 1, 0});
  return finish(std::move(mesh));
}

// Stands in the XY plane facing +Z; a size of 2 by 1 spans (-1, -0.5, 0) to (1, 0.5, 0).
Mesh rectangle(glm::vec2 size) {
  Mesh mesh;
  add_quad(mesh, {-size.x * 0.5f, -size.y * 0.5f, 0}, {size.x, 0, 0}, {0, size.y, 0}, {0, 0, 1});
  return finish(std::move(mesh));
}

// The axis is Y. Fewer than 3 segments would enclose no volume, so `resolution` is raised to 3,
// which gives 8 side vertices and 4 for each cap.
Mesh cylinder(float radius, float height, std::uint32_t resolution) {
  resolution = std::max<std::uint32_t>(resolution, 3);
  Mesh mesh;
  float half = height * 0.5f;
  // Side: one column more than segments so the UV seam has its own vertices.
  for (std::uint32_t i = 0; i <= resolution; ++i) {
    float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(resolution);
    // Negating the sine makes columns advance to the right seen from outside, which the index
    // order below relies on.
    glm::vec3 n{std::cos(a), 0.0f, -std::sin(a)};
    float u = static_cast<float>(i) / static_cast<float>(resolution);
    for (int row = 0; row < 2; ++row) {
      mesh.positions.push_back({n.x * radius, row == 0 ? -half : half, n.z * radius});
      mesh.normals.push_back(n);
      mesh.uvs.push_back({u, row == 0 ? 1.0f : 0.0f});
    }
  }
  for (std::uint32_t i = 0; i < resolution; ++i) {
    // Each column pushed its bottom vertex, then its top one, so column i starts at 2i and its
    // right neighbour at 2i + 2.
    std::uint32_t b0 = i * 2, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
    mesh.indices.insert(mesh.indices.end(), {b0, b1, t1, b0, t1, t0});
  }
  // Caps: a fan around a centre vertex each.
  for (int cap = 0; cap < 2; ++cap) {
    float y = cap == 0 ? half : -half;
    glm::vec3 n{0.0f, cap == 0 ? 1.0f : -1.0f, 0.0f};
    // Caps get their own rim vertices, since the side's normals point outwards and not along Y.
    auto centre = static_cast<std::uint32_t>(mesh.positions.size());
    mesh.positions.push_back({0, y, 0});
    mesh.normals.push_back(n);
    mesh.uvs.push_back({0.5f, 0.5f});
    for (std::uint32_t i = 0; i < resolution; ++i) {
      float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(resolution);
      float c = std::cos(a), s = std::sin(a);
      mesh.positions.push_back({c * radius, y, -s * radius});
      mesh.normals.push_back(n);
      mesh.uvs.push_back({0.5f + 0.5f * c, 0.5f + (cap == 0 ? 0.5f : -0.5f) * s});
    }
    for (std::uint32_t i = 0; i < resolution; ++i) {
      // The modulo closes the fan on the first rim vertex: with 8 segments, i = 7 pairs rim
      // vertices 7 and 0.
      std::uint32_t a = centre + 1 + i, b = centre + 1 + (i + 1) % resolution;
      if (cap == 0) {
        mesh.indices.insert(mesh.indices.end(), {centre, a, b});
      } else {
        // Seen from below the rim runs clockwise, so the order is swapped to face down.
        mesh.indices.insert(mesh.indices.end(), {centre, b, a});
      }
    }
  }
  return finish(std::move(mesh));
}

// `half_length` is half the straight part only, so the total height is 2 * (half_length + radius).
Mesh capsule(float radius, float half_length, std::uint32_t resolution, std::uint32_t rings) {
  resolution = std::max<std::uint32_t>(resolution, 3);
  rings = std::max<std::uint32_t>(rings, 1);
  Mesh mesh;
  // Latitude rows from the top pole to the bottom one; the two hemispheres are pushed apart.
  std::uint32_t rows = rings * 2 + 1;
  // The equator occurs twice, once per hemisphere, and the band between the two copies is the
  // straight side. With rings = 2 there are six vertex rows, at 0, 45, 90, 90, 135 and 180 degrees
  // from the top.
  for (std::uint32_t r = 0; r <= rows; ++r) {
    bool upper = r <= rings;
    float phi =
        upper ? kPi * 0.5f * static_cast<float>(r) / static_cast<float>(rings)
              : kPi * 0.5f * (1.0f + static_cast<float>(r - rings - 1) / static_cast<float>(rings));
    float y_offset = upper ? half_length : -half_length;
    for (std::uint32_t i = 0; i <= resolution; ++i) {
      float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(resolution);
      glm::vec3 n{std::sin(phi) * std::cos(a), std::cos(phi), -std::sin(phi) * std::sin(a)};
      mesh.positions.push_back(n * radius + glm::vec3(0, y_offset, 0));
      mesh.normals.push_back(n);
      mesh.uvs.push_back({static_cast<float>(i) / static_cast<float>(resolution),
                          static_cast<float>(r) / static_cast<float>(rows)});
    }
  }
  std::uint32_t stride = resolution + 1;
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t i = 0; i < resolution; ++i) {
      std::uint32_t a = r * stride + i, b = a + 1, c = a + stride, d = c + 1;
      // `a` and `b` lie on the upper row, `c` and `d` below them. At each pole a whole row falls
      // on one point, so one triangle of each quad there has no area.
      mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
    }
  }
  return finish(std::move(mesh));
}

// Each subdivision turns a triangle into four, so the cap of 6 limits the mesh to 20 * 4^6 = 81920
// triangles.
Mesh icosphere(float radius, std::uint32_t subdivisions) {
  subdivisions = std::min<std::uint32_t>(subdivisions, 6);
  const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
  std::vector<glm::vec3> points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                   {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                   {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (glm::vec3& p : points) p = glm::normalize(p);
  std::vector<std::uint32_t> tris = {0, 11, 5, 0, 5,  1,  0,  1,  7,  0,  7, 10, 0, 10, 11,
                                     1, 5,  9, 5, 11, 4,  11, 10, 2,  10, 7, 6,  7, 1,  8,
                                     3, 9,  4, 3, 4,  2,  3,  2,  6,  3,  6, 8,  3, 8,  9,
                                     4, 9,  5, 2, 4,  11, 6,  2,  10, 8,  6, 7,  9, 8,  1};
  for (std::uint32_t s = 0; s < subdivisions; ++s) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> midpoints;
    auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
      // Neighbouring triangles walk their shared edge in opposite directions; ordering the pair
      // makes both find the same midpoint, so no vertex is doubled.
      auto key = std::minmax(a, b);
      auto [it, inserted] = midpoints.try_emplace({key.first, key.second}, 0);
      if (inserted) {
        // The index is read before the push, when the size still equals the new point's position.
        it->second = static_cast<std::uint32_t>(points.size());
        points.push_back(glm::normalize(points[a] + points[b]));
      }
      return it->second;
    };
    std::vector<std::uint32_t> next;
    next.reserve(tris.size() * 4);
    for (std::size_t i = 0; i < tris.size(); i += 3) {
      std::uint32_t a = tris[i], b = tris[i + 1], c = tris[i + 2];
      std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
      // Three corner triangles and the middle one, all in the parent's winding.
      next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    tris = std::move(next);
  }
  Mesh mesh;
  for (const glm::vec3& n : points) {
    // `points` stay on the unit sphere until here, so each serves as the normal too and `radius`
    // only scales the position.
    mesh.positions.push_back(n * radius);
    mesh.normals.push_back(n);
    mesh.uvs.push_back({0.5f + std::atan2(n.z, n.x) / (2.0f * kPi),
                        std::acos(std::clamp(n.y, -1.0f, 1.0f)) / kPi});
  }
  mesh.indices = std::move(tris);
  return finish(std::move(mesh));
}

}  // namespace engine::render
