#pragma once

namespace engine {
class App;
class World;
}  // namespace engine

namespace engine::render {

/// The renderer's asset types without the GPU: meshes, materials, images and glTF scenes as
/// asset collections, the loaders for PNG and JPEG images and glTF files, and the spawning of
/// `SceneRoot`s; and the gizmo buffers and their groups' store (`DefaultGizmoGroup` registered),
/// emptied at the start of every frame. `RenderPlugin` adds it; headless apps add it alone.
struct RenderAssetsPlugin {
  void build(App& app) const;
};

/// System: forgets the shapes of the frame before, drawn or not.
void clear_gizmos(World& world);

}  // namespace engine::render
