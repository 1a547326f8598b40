#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/draw2d.hpp"
#include "engine/render/mesh.hpp"

namespace engine::render {

/// Resource: fragment shaders (SPIR-V, compiled at build time by their owner) that 2D mesh
/// materials and UI material quads draw with. Each shader reads the uv at input location 0, its
/// uniform block at set 1 binding 0 (std140, at most 256 bytes) and up to four images at set 1
/// bindings 1 to 4, and writes linear RGBA with straight alpha to location 0. UI material shaders
/// may also read the pixel position (location 1) and quad index (location 2) for
/// `ui_material_coverage` of engine/render/shaders/ui_material.glsl, which rounds their corners.
struct FragmentShaders {
  std::vector<std::vector<std::uint32_t>> modules;

  UiShaderId add(std::vector<std::uint32_t> spirv) {
    modules.push_back(std::move(spirv));
    return {static_cast<std::uint32_t>(modules.size())};
  }
  const std::vector<std::uint32_t>* get(UiShaderId id) const {
    return id.value >= 1 && id.value <= modules.size() ? &modules[id.value - 1] : nullptr;
  }
};

/// Most uniform bytes a custom material may carry, and most images it may bind.
constexpr std::size_t kMaxMaterialUniformBytes = 256;
constexpr std::size_t kMaxMaterialImages = 4;

/// A material for 2D meshes drawn by a registered fragment shader. Edits show on the next frame.
struct Material2d {
  UiShaderId shader;
  std::vector<std::uint8_t> uniforms;
  std::vector<ImageHandle> images;
};

using Material2dHandle = Handle<Material2d>;

/// A mesh drawn by `Camera2d`s: x right, y up, one unit per logical pixel; larger z draws on top.
struct Mesh2d {
  MeshHandle handle;
};

struct MeshMaterial2d {
  Material2dHandle handle;
};

}  // namespace engine::render
