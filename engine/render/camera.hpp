#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include <glm/vec4.hpp>

#include "engine/render/image.hpp"

namespace engine::render {

/// What a camera draws into: the window (the headless target when there is none) or an image made
/// with `Image::render_target_of`.
struct RenderTarget {
  std::optional<ImageHandle> image;

  static RenderTarget window() { return {}; }
  static RenderTarget to_image(ImageHandle handle) { return {handle}; }
};

/// How a camera's target starts: cleared to a colour, or kept from the cameras drawn before it.
struct ClearColor {
  std::optional<glm::vec4> color = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);

  static ClearColor none() { return {std::nullopt}; }
  static ClearColor of(glm::vec4 linear_rgba) { return {linear_rgba}; }
};

/// Maps HDR radiance to displayable values after exposure.
enum class Tonemapping : std::uint8_t { None, Reinhard, AcesFitted };

struct PerspectiveProjection {
  float fov = 0.785398163f;  ///< vertical, radians
  float near = 0.1f;
  float far = 1000.0f;  ///< the aspect ratio always comes from the target
};

/// `scale` world units per pixel; `near`/`far` along the view axis.
struct OrthographicProjection {
  float scale = 1.0f;
  float near = -1000.0f;
  float far = 1000.0f;
};

using Projection = std::variant<PerspectiveProjection, OrthographicProjection>;

/// A 3D camera looking along its entity's -Z axis. Cameras draw in ascending `order`; cameras of
/// one target share its HDR image, so a later camera with `ClearColor::none()` draws over an
/// earlier one.
struct Camera3d {
  Projection projection = PerspectiveProjection{};
  int order = 0;
  bool is_active = true;
  ClearColor clear_color;
  RenderTarget target;
  /// Exposure as EV at ISO 100; higher values darken. 9.7 suits indoor light levels.
  float exposure_ev100 = 9.7f;
  Tonemapping tonemapping = Tonemapping::AcesFitted;
};

/// A 2D camera: orthographic, origin at the target's centre, y upwards, one world unit per logical
/// pixel of the window or per pixel of an image `target`. Into the window it draws 2D meshes after
/// the 3D cameras; into an image, before them, so 3D materials and the UI show this frame's
/// picture. The UI draw list goes over the window after every camera.
struct Camera2d {
  int order = 0;
  bool is_active = true;
  ClearColor clear_color = ClearColor::none();
  RenderTarget target;
};

}  // namespace engine::render
