#pragma once
// Lengths of the UI style: pixels, percent of a reference length, or automatic.

#include <cmath>
#include <optional>

namespace engine::ui {

struct Val {
  enum class Kind : unsigned char { Auto, Px, Percent };
  Kind kind = Kind::Auto;
  float value = 0.0f;

  bool is_auto() const { return kind == Kind::Auto; }
  // The length in pixels; percent needs a definite `base`, otherwise (and for auto) nothing.
  // A value that is not a finite number counts as auto.
  std::optional<float> resolve(std::optional<float> base) const {
    if (!std::isfinite(value)) return std::nullopt;
    switch (kind) {
      case Kind::Px: return value;
      case Kind::Percent:
        if (base) return *base * value / 100.0f;
        return std::nullopt;
      case Kind::Auto: return std::nullopt;
    }
    return std::nullopt;
  }
  bool operator==(const Val&) const = default;
};

constexpr Val px(float v) { return {Val::Kind::Px, v}; }
constexpr Val percent(float v) { return {Val::Kind::Percent, v}; }
inline constexpr Val kAuto{};

// One value per side, zero by default; margins may be auto, padding and border may not (auto counts as zero).
struct UiRect {
  Val left{Val::Kind::Px, 0.0f};
  Val right{Val::Kind::Px, 0.0f};
  Val top{Val::Kind::Px, 0.0f};
  Val bottom{Val::Kind::Px, 0.0f};

  static constexpr UiRect all(Val v) { return {v, v, v, v}; }
  static constexpr UiRect axes(Val horizontal, Val vertical) {
    return {horizontal, horizontal, vertical, vertical};
  }
  static constexpr UiRect px(float l, float r, float t, float b) {
    return {ui::px(l), ui::px(r), ui::px(t), ui::px(b)};
  }
  bool operator==(const UiRect&) const = default;
};

// Resolved pixel edges.
struct Edges {
  float left = 0, right = 0, top = 0, bottom = 0;
  float horizontal() const { return left + right; }
  float vertical() const { return top + bottom; }
  bool operator==(const Edges&) const = default;
};

struct Size {
  float width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

}  // namespace engine::ui
