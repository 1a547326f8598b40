#pragma once
// Colours of the UI, stored as linear RGBA with straight alpha (what the renderer blends);
// constructors take sRGB where designs give sRGB.

#include <cmath>

#include <glm/vec4.hpp>

namespace engine::ui {

struct Color {
  float r = 0, g = 0, b = 0, a = 0;

  static constexpr Color linear(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
  static Color srgb(float r, float g, float b) { return srgba(r, g, b, 1.0f); }
  static Color srgba(float r, float g, float b, float a) {
    return {to_linear(r), to_linear(g), to_linear(b), a};
  }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color transparent() { return {0, 0, 0, 0}; }

  // The sRGB transfer function, applied per channel.
  static float to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  }
  glm::vec4 vec4() const { return {r, g, b, a}; }
  bool operator==(const Color&) const = default;
};

}  // namespace engine::ui
