#pragma once

#include <cstdint>
#include <memory>

#include "engine/render/renderer.hpp"

namespace engine {
class App;
class World;
}  // namespace engine

namespace engine::render {

/// Resource inserted by the window layer: how to make a surface for its window.
struct PrimaryWindowSurface {
  SurfaceSource source;
};

/// Resource: the renderer once created (on the first frame). Shared so the resource stays copyable.
struct RenderContext {
  std::shared_ptr<Renderer> renderer;
};

/// Resource: renderer settings read when it is created and, for `vsync`, every frame.
struct RenderSettings {
  std::uint32_t headless_width = 1280;
  std::uint32_t headless_height = 720;
  bool validation = false;
  bool vsync = true;
  /// Physical pixels per logical one, for 2D cameras; the window layer keeps it current.
  float scale_factor = 1.0f;
};

/// Adds the asset types (`RenderAssetsPlugin`), the ambient light, the shadow-map settings, the 2D
/// draw list, visibility propagation and the system that copies the world into a `RenderFrame`
/// and draws it, last in every frame. With a window (its
/// `PrimaryWindowSurface` present at the first frame) the renderer presents to it; otherwise it
/// renders headless at the settings' size.
struct RenderPlugin {
  RenderSettings settings;
  void build(App& app) const;
};

/// System: writes every drawable entity's `InheritedVisibility` (adding it where missing) from the
/// `Visibility` of the entity and its ancestors.
void propagate_visibility(World& world);

/// Copies cameras, visible meshes and lights, and this frame's gizmos, out of the world.
RenderFrame extract_frame(World& world);

/// System: extracts the frame and draws it (creating the renderer on first use).
void render_frame(World& world);

}  // namespace engine::render
