#pragma once
// Wiring of the asset server into an app: the server resource (sources fixed here), the
// `AssetLoadEnded` message, and the frame system that finishes loads and frees unused assets.
// Asset types join through `init_asset<T>`, which adds the plugin when it is missing.

#include "engine/app/app.hpp"
#include "engine/assets/asset_server.hpp"
#include "engine/assets/asset_sources.hpp"
#include "engine/assets/assets.hpp"

namespace engine::assets {

struct AssetPlugin {
  // Sources besides the two every app has: the default source (the `assets` folder beside the
  // program) and "memory", unless given here.
  AssetSources sources;
  void build(App& app) const;
};

// The folder named `assets` beside the running program.
std::filesystem::path default_asset_folder();

// System, first in every frame: see `AssetServer::update`.
void update_assets(World& world);

// Creates `Assets<T>` (if absent) and lets the server load and free its assets.
template <class T>
void init_asset(App& app) {
  if (!app.has_plugin<AssetPlugin>()) app.add_plugins(AssetPlugin{});
  app.init_resource<Assets<T>>();
  World& world = app.world();
  world.resource<AssetServer>().register_asset(world.resource<Assets<T>>());
}

}  // namespace engine::assets
