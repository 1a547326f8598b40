#pragma once
// The static world of a `WorldGeometry` message: one static entity per piece, with its mesh,
// material, collider and static body, then one entity per light.

#include <cstdint>

#include "engine/ecs/commands.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "src/protocol/world_geometry_records.hpp"
#include "src/world/world_textures.hpp"

namespace quarvel::world {

// The ground plane's extent on each side.
inline constexpr float kGroundSize = 100.0f;

// Queues the pieces, then the lights, in list order; meshes and materials are added at once,
// one of each per piece, and textures are requested from the server (they arrive later). Does
// not look for an earlier world; the sky is not read here.
void spawn_world_geometry(engine::Commands& commands,
                          engine::render::Assets<engine::render::Mesh>& meshes,
                          engine::render::Assets<engine::render::StandardMaterial>& materials,
                          const engine::assets::AssetServer& server,
                          const protocol::WorldGeometryDef& world,
                          std::uint16_t anisotropic_filtering);

}  // namespace quarvel::world
