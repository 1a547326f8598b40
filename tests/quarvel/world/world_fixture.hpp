#pragma once
// A headless game app with physics and the render asset collections, into which a test spawns
// a world as the message handler would.

#include <string_view>

#include <filesystem>
#include <optional>

#include "engine/assets/asset_plugin.hpp"
#include "engine/ecs/name.hpp"
#include "engine/physics/physics_plugin.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/components.hpp"
#include "engine/render/render_assets_plugin.hpp"
#include "engine/render/render_plugin.hpp"
#include "src/physics/source_physics.hpp"
#include "src/world/markers.hpp"
#include "src/world/world_geometry.hpp"
#include "tests/support/harness/harness.hpp"

namespace test {

class WorldApp : public HeadlessApp {
 public:
  // With the "cache" source on `cache` when given, and drawing headless with `render` when
  // given.
  explicit WorldApp(std::optional<std::filesystem::path> cache = std::nullopt,
                    std::optional<engine::render::RenderSettings> render = std::nullopt) {
    engine::assets::AssetPlugin assets;
    if (cache) assets.sources.add("cache", *cache);
    add_plugins(assets);
    if (render) {
      add_plugins(engine::render::RenderPlugin{*render});
    } else {
      add_plugins(engine::render::RenderAssetsPlugin{});
    }
    add_plugins(engine::physics::PhysicsPlugin{}, quarvel::physics::SourcePhysicsPlugin{});
    insert_resource(engine::FixedTime::from_hz(60.0));
  }

  // Spawns the world and applies the queued commands.
  void spawn(const quarvel::protocol::WorldGeometryDef& def, std::uint16_t anisotropy = 16) {
    auto& w = world();
    quarvel::world::spawn_world_geometry(
        w.commands(), *w.resource_mut<engine::render::Assets<engine::render::Mesh>>(),
        *w.resource_mut<engine::render::Assets<engine::render::StandardMaterial>>(),
        w.resource<engine::assets::AssetServer>(), def, anisotropy);
    w.flush();
  }

  // Runs frames until the image has arrived (or failed); the image, if it arrived. The pointer
  // holds until the next frame: an image arriving then can grow the collection and move it.
  const engine::render::Image* settled(const engine::render::ImageHandle& handle) {
    update_until([&] {
      auto state = world().resource<engine::assets::AssetServer>().load_state(handle);
      return state == engine::assets::LoadState::Loaded ||
             state == engine::assets::LoadState::Failed;
    });
    return images().get(handle);
  }

  const engine::render::Assets<engine::render::Mesh>& meshes() {
    return world().resource<engine::render::Assets<engine::render::Mesh>>();
  }
  const engine::render::Assets<engine::render::Image>& images() {
    return world().resource<engine::render::Assets<engine::render::Image>>();
  }
  // The material of the piece named `name`.
  const engine::render::StandardMaterial& material_of(std::string_view name) {
    for (auto [name_component, material] :
         world().query<const engine::Name, const engine::render::MeshMaterial3d>()) {
      if (name_component.value == name) {
        return *world().resource<engine::render::Assets<engine::render::StandardMaterial>>().get(
            material.handle);
      }
    }
    static const engine::render::StandardMaterial none;
    ADD_FAILURE() << "no piece named " << name;
    return none;
  }
};

}  // namespace test
