#pragma once

#include <cstdint>
#include <optional>

#include <glm/mat3x3.hpp>
#include <glm/vec4.hpp>

#include "engine/assets/assets.hpp"
#include "engine/render/image.hpp"

namespace engine::render {

using assets::AssetId;
using assets::Assets;
using assets::Handle;

/// How a material's alpha is used: ignored, cut at a threshold, or blended over what is behind.
enum class AlphaModeKind : std::uint8_t { Opaque, Mask, Blend };

struct AlphaMode {
  AlphaModeKind kind = AlphaModeKind::Opaque;
  float cutoff = 0.5f;  ///< for `Mask`: fragments with alpha below are dropped

  static AlphaMode opaque() { return {}; }
  static AlphaMode mask(float cutoff) { return {AlphaModeKind::Mask, cutoff}; }
  static AlphaMode blend() { return {AlphaModeKind::Blend, 0.5f}; }
};

enum class Face : std::uint8_t { Front, Back };

/// The physically based metallic-roughness material. Colours are linear RGBA; textures multiply
/// their factor. Edits through `Assets::get_mut` show on the next frame.
struct StandardMaterial {
  glm::vec4 base_color{1.0f};
  std::optional<ImageHandle> base_color_texture;
  float metallic = 0.0f;
  float perceptual_roughness = 0.5f;
  float reflectance = 0.5f;
  /// Blue channel metallic, green channel roughness (glTF layout).
  std::optional<ImageHandle> metallic_roughness_texture;
  std::optional<ImageHandle> normal_map_texture;
  /// Linear RGB radiance, scaled by the camera's exposure like lights are.
  glm::vec4 emissive{0.0f, 0.0f, 0.0f, 1.0f};
  std::optional<ImageHandle> emissive_texture;
  /// Red channel: how much of the ambient light reaches the surface (1 all, 0 none).
  std::optional<ImageHandle> occlusion_texture;
  AlphaMode alpha_mode;
  /// Ignores every light and shows `base_color` (times its texture) as it stands.
  bool unlit = false;
  bool double_sided = false;
  /// Faces not drawn; nothing when both sides draw. `double_sided` also lights back faces
  /// correctly.
  std::optional<Face> cull_mode = Face::Back;
  /// Applied to mesh UVs before sampling (2D affine transform in the upper 2x3 part).
  glm::mat3 uv_transform{1.0f};
};

using StandardMaterialHandle = Handle<StandardMaterial>;

}  // namespace engine::render
