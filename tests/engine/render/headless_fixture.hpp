#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include "engine/render/frame.hpp"
#include "engine/render/renderer.hpp"

namespace test {

/// The read-back pixels of one frame, with probes in sRGB bytes.
struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  glm::ivec4 at(std::uint32_t x, std::uint32_t y) const;
  /// Mean sRGB value of the three colour channels.
  float brightness(std::uint32_t x, std::uint32_t y) const;
  /// The colour decoded to linear values.
  glm::vec3 linear(std::uint32_t x, std::uint32_t y) const;
};

/// A headless renderer on the software driver plus the asset collections a frame points into.
/// Frames are written as PNGs to $QUARVEL_RENDER_SNAPSHOTS when set, for a person to look at.
class HeadlessRender : public ::testing::Test {
 public:
  static constexpr std::uint32_t kSize = 64;

  /// A camera at `position` looking at the origin.
  static engine::render::CameraView camera_at(glm::vec3 position);
  /// An orthographic camera high above the origin looking straight down, `metres` across the
  /// image, without tone mapping: pixel column x looks at world x = (x + 0.5 - 32) * metres / 64,
  /// row y at world z = (y + 0.5 - 32) * metres / 64.
  static engine::render::CameraView top_down(float metres);
  /// The pixel of `top_down(metres)` that looks at world (x, *, z).
  static glm::uvec2 pixel_of(float metres, float x, float z);

 protected:
  void SetUp() override;
  Pixels render(const engine::render::RenderFrame& frame, const std::string& snapshot_name);
  Pixels render(const engine::render::RenderFrame& frame, const std::string& snapshot_name,
                const engine::render::RenderAssets& with_assets);
  engine::render::RenderAssets assets() { return {&meshes, &materials, &images}; }

  engine::render::Assets<engine::render::Mesh> meshes;
  engine::render::Assets<engine::render::StandardMaterial> materials;
  engine::render::Assets<engine::render::Image> images;
  std::optional<engine::render::Renderer> renderer;
};

}  // namespace test
