#pragma once
// The window surface the UI is laid out on.

#include <optional>

#include <glm/vec2.hpp>

namespace engine::ui {

// Resource: the surface the UI is laid out on. The window layer writes the physical size and
// scale factor; `scale_factor_override` (when set) replaces the window's factor.
struct UiViewport {
  glm::vec2 physical_size{1280.0f, 720.0f};
  float scale_factor = 1.0f;
  std::optional<float> scale_factor_override;

  float scale() const {
    const float s = scale_factor_override.value_or(scale_factor);
    return s > 0.0f && s < 1e6f ? s : 1.0f;  // also rejects NaN
  }
  glm::vec2 logical_size() const { return physical_size / scale(); }
  bool operator==(const UiViewport&) const = default;
};

}  // namespace engine::ui
