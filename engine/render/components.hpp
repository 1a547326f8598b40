#pragma once

#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace engine::render {

/// The mesh an entity draws, placed by its `GlobalTransform`.
struct Mesh3d {
  MeshHandle handle;
};

/// The material the entity's `Mesh3d` is drawn with.
struct MeshMaterial3d {
  StandardMaterialHandle handle;
};

}  // namespace engine::render
