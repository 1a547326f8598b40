#pragma once
// Collision meshes and bounds of GLB models. A mesh whose node or mesh name marks it as a
// collision mesh ("Hitbox_col", "rock_col12") is collected apart; the model's bounds are those
// of its visible meshes, or of its collision meshes when it has nothing visible.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

namespace quarvel::assets {

struct CollisionMesh {
  std::string name;
  std::vector<glm::vec3> vertices;  // in model space, every node transform applied
};

struct ModelBounds {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
};

struct GlbCollisionMeshes {
  std::vector<CollisionMesh> meshes;
  ModelBounds bounds;
};

// Whether `name` marks a collision mesh: it ends in "col", or its last "col" is followed by
// digits only, in any letter case.
bool is_collision_mesh_name(std::string_view name);

// The collision meshes and bounds of the GLB file in `bytes`, or nothing (with a warning) when
// the file cannot be read or holds no positions.
std::optional<GlbCollisionMeshes> parse_glb_collision_meshes(std::span<const std::uint8_t> bytes);

// Only the bounds of `parse_glb_collision_meshes`.
std::optional<ModelBounds> glb_model_bounds(std::span<const std::uint8_t> bytes);

}  // namespace quarvel::assets
