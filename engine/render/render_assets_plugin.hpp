#pragma once

namespace engine {
class App;
}

namespace engine::render {

/// The renderer's asset types without the GPU: meshes, materials, images and glTF scenes as
/// asset collections, the loaders for PNG and JPEG images and glTF files, and the spawning of
/// `SceneRoot`s. `RenderPlugin` adds it; headless apps add it alone.
struct RenderAssetsPlugin {
  void build(App& app) const;
};

}  // namespace engine::render
