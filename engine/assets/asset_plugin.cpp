/*
 * Locates the default asset folder and wires an asset server into the app, with a system that
 * updates it at the start of each frame.
 */
#include "engine/assets/asset_plugin.hpp"

#include <system_error>

namespace engine::assets {

std::filesystem::path default_asset_folder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  // When the link cannot be read, the folder is taken from the current working directory instead.
  if (error) return std::filesystem::absolute("assets", error);
  return program.parent_path() / "assets";
}

void AssetPlugin::build(App& app) const {
  AssetSources all = sources;
  if (!all.contains("")) all.add("", default_asset_folder());
  if (!all.contains("memory")) all.add_memory("memory");
  app.insert_resource(AssetServer(std::move(all), app.world().resource<TaskPools>().io));
  app.add_message<AssetLoadEnded>();
  app.add_systems(First, system<update_assets>());
}

void update_assets(World& world) {
  world.resource<AssetServer>().update(world);
}

}  // namespace engine::assets
