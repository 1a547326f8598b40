#pragma once

#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/render/mesh.hpp"

// Procedural meshes, all centred on the origin with counter-clockwise front faces, normals, UVs
// (v downwards, as image rows run) and tangents.

namespace engine::render {

/// A box of full size `size`; each face maps the whole UV square.
Mesh cuboid(glm::vec3 size);

/// A flat square `size.x` by `size.y` in the XZ plane, facing +Y.
Mesh plane(glm::vec2 size);

/// A rectangle `size.x` by `size.y` in the XY plane, facing +Z.
Mesh rectangle(glm::vec2 size);

/// A cylinder along Y of full `height`, `resolution` segments around, capped at both ends.
Mesh cylinder(float radius, float height, std::uint32_t resolution = 32);

/// A capsule along Y: a cylinder of `half_length` * 2 with hemispherical caps.
Mesh capsule(float radius, float half_length, std::uint32_t resolution = 32,
             std::uint32_t rings = 8);

/// A sphere made by subdividing an icosahedron `subdivisions` times (0 to 6).
Mesh icosphere(float radius, std::uint32_t subdivisions = 3);

}  // namespace engine::render
