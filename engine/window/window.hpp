#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

namespace engine::window {

enum class CursorGrabMode : std::uint8_t { None, Confined, Locked };

/// Resource: the one window. Size and focus are written by the window layer from its events;
/// title, cursor and VSync are read from here each frame and applied when they change.
struct Window {
  std::string title = "quarvel-client";
  std::uint32_t physical_width = 1280;
  std::uint32_t physical_height = 720;
  float scale_factor = 1.0f;                   ///< from the system: physical pixels per logical one
  std::optional<float> scale_factor_override;  ///< replaces `scale_factor` when set
  bool focused = true;
  bool vsync = true;
  bool cursor_visible = true;
  CursorGrabMode cursor_grab = CursorGrabMode::None;
  std::optional<glm::vec2> cursor_position;  ///< logical pixels; nothing outside the window

  float effective_scale_factor() const { return scale_factor_override.value_or(scale_factor); }
  float width() const { return static_cast<float>(physical_width) / effective_scale_factor(); }
  float height() const { return static_cast<float>(physical_height) / effective_scale_factor(); }
};

/// Message: the window's drawable size changed (physical pixels).
struct WindowResized {
  std::uint32_t physical_width = 0;
  std::uint32_t physical_height = 0;
};

struct WindowFocused {
  bool focused = true;
};

struct WindowScaleFactorChanged {
  float scale_factor = 1.0f;
};

/// Message: the user asked to close the window; the window layer then ends the app with status 0.
struct WindowCloseRequested {};

}  // namespace engine::window
