#pragma once

namespace engine::render {

/// Marker: the light on this entity scatters in volumetric fog.
struct VolumetricLight {};

}  // namespace engine::render
