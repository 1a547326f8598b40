#pragma once

#include <cstdint>

namespace engine::render {

/// Whether an entity is drawn: `Inherited` follows its parent (visible at the root).
enum class Visibility : std::uint8_t { Inherited, Visible, Hidden };

/// The visibility resolved through the hierarchy, written by the renderer's plugin each frame.
struct InheritedVisibility {
  bool visible = true;
  friend bool operator==(const InheritedVisibility&, const InheritedVisibility&) = default;
};

/// Which render layers an entity belongs to or a camera sees (a bit per layer, 32 layers). An
/// entity without the component is on layer 0; a camera without it sees only layer 0.
struct RenderLayers {
  std::uint32_t mask = 1;

  static RenderLayers layer(unsigned index) { return {1u << (index & 31u)}; }
  RenderLayers with(unsigned index) const { return {mask | (1u << (index & 31u))}; }
  bool intersects(RenderLayers other) const { return (mask & other.mask) != 0; }
};

}  // namespace engine::render
