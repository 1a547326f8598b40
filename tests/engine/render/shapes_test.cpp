/*
 * Checks the procedural meshes by their geometry alone, with no rendering: winding, normals,
 * tangents, sizes and vertex counts. It also feeds the mesh helpers broken or incomplete meshes to
 * see that they refuse them.
 */
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/render/shapes.hpp"

namespace {

using namespace engine::render;

struct ShapeCase {
  const char* name;
  Mesh mesh;
};

// Every procedural shape is convex and centred, so each front face must point away from the
// origin, and normals and tangents must be sound for lighting and normal mapping.
TEST(Shapes, FacesPointOutwardsWithUnitNormalsAndOrthogonalTangents) {
  const ShapeCase cases[] = {
      {"cuboid", cuboid({1.0f, 2.0f, 3.0f})},
      {"cylinder", cylinder(0.5f, 2.0f)},
      {"capsule", capsule(0.5f, 1.0f)},
      {"icosphere", icosphere(1.0f, 2)},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh& m = c.mesh;
    // The message calls `validate` again, but it is evaluated only on failure, when there is an
    // error to dereference.
    ASSERT_FALSE(m.validate().has_value()) << *m.validate();
    // The vertex loop below indexes normals and tangents by position, so the lengths must match
    // first.
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_EQ(m.tangents.size(), m.positions.size());
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
      glm::vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                c3 = m.positions[m.indices[i + 2]];
      // The cross product of two edges points to the side from which the corners run
      // counter-clockwise. For a convex shape around the origin, that must agree with the
      // direction of the triangle's centre.
      glm::vec3 face = glm::cross(b - a, c3 - a);
      if (glm::length(face) < 1e-6f) continue;  // pole rows of the capsule
      ASSERT_GT(glm::dot(face, (a + b + c3) / 3.0f), 0.0f)
          << "triangle " << i / 3 << " faces inwards";
    }
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
      ASSERT_NEAR(glm::length(m.normals[v]), 1.0f, 1e-4f);
      ASSERT_NEAR(glm::dot(m.normals[v], glm::vec3(m.tangents[v])), 0.0f, 1e-4f);
      // w holds only the sign that gives the bitangent its direction, so it must be 1 or -1.
      ASSERT_NEAR(std::abs(m.tangents[v].w), 1.0f, 1e-6f);
    }
  }
}

// Sizes are full extents about the origin: 100 gives x = -50 and 50, and 1600 by 900 gives corners
// at 800 and 450 either way.
TEST(Shapes, SizesAndFacing) {
  Mesh ground = plane({100.0f, 100.0f});
  for (const glm::vec3& p : ground.positions) {
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(std::abs(p.x), 50.0f);
  }
  EXPECT_EQ(ground.normals[0], glm::vec3(0, 1, 0));
  Mesh rect = rectangle({1600.0f, 900.0f});
  EXPECT_EQ(rect.normals[0], glm::vec3(0, 0, 1));
  for (const glm::vec3& p : rect.positions)
    EXPECT_EQ(glm::abs(glm::vec2(p)), glm::vec2(800.0f, 450.0f));
  // 32 segments: 33 side columns of 2 vertices, then two caps of a centre and 32 rim vertices.
  Mesh tube = cylinder(1.0f, 2.0f, 32);
  EXPECT_EQ(tube.positions.size(), 33u * 2 + 2 * 33);
  // Each segment has two side triangles and one in each cap: (64 + 64) * 3 = 384 indices.
  EXPECT_EQ(tube.indices.size(), (32u * 2 + 2 * 32) * 3);
  for (const glm::vec3& p : icosphere(2.0f, 3).positions) EXPECT_NEAR(glm::length(p), 2.0f, 1e-4f);
}

// Each bad mesh differs from `good` in one way: an index past the last vertex, a count not
// divisible by three, or one UV too few. Since `good` itself passes, that change must be what is
// rejected.
TEST(Mesh, ValidateRejectsMalformedMeshes) {
  Mesh good = cuboid(glm::vec3(1.0f));
  Mesh out_of_range = good;
  out_of_range.indices[5] = 1000;
  Mesh partial = good;
  partial.indices.pop_back();
  Mesh ragged = good;
  ragged.uvs.pop_back();
  EXPECT_FALSE(good.validate().has_value());
  EXPECT_TRUE(out_of_range.validate().has_value());
  EXPECT_TRUE(partial.validate().has_value());
  EXPECT_TRUE(ragged.validate().has_value());
}

TEST(Mesh, TangentsFollowTheUDirection) {
  Mesh quad = rectangle({2.0f, 2.0f});  // u runs along +X
  ASSERT_TRUE(generate_tangents(quad));
  for (const glm::vec4& t : quad.tangents) EXPECT_NEAR(t.x, 1.0f, 1e-5f);
  Mesh bare;
  bare.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  bare.indices = {0, 1, 2};
  EXPECT_FALSE(generate_tangents(bare));  // no normals or UVs
  // Works from positions and indices alone: edges along +X and +Y give the normal +Z.
  compute_normals(bare);
  EXPECT_EQ(bare.normals[0], glm::vec3(0, 0, 1));
}

}  // namespace
