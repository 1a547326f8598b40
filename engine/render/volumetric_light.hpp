#pragma once

#include "engine/ecs/component.hpp"

namespace engine::render {

/// Marker: the light on this entity scatters in volumetric fog. Settings switch it on and off for
/// every light, so it sits in a sparse set and toggling it moves none of the light's components.
struct VolumetricLight {
  static constexpr auto storage = StorageKind::SparseSet;
};

}  // namespace engine::render
