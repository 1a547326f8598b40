/*
 * Puts the server-asset manager into the world and registers the systems that use it, all of them
 * running only in the `InGame` state.
 */
#include "src/bin/client/asset_schedule.hpp"

#include "engine/app/task_pool.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/net/placeholders.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/bin/client/systems/loading_indicator.hpp"

namespace client {

void add_asset_systems(engine::App& app, const std::filesystem::path& cache_dir) {
  using namespace systems;
  // The manager is created now, while the app is being built, so `TaskPools` has to be in the
  // world before this call.
  app.insert_resource(
      ClientAssetManager::create(cache_dir, app.world().resource<engine::TaskPools>().io));
  app.init_resource<ThrobberState>();
  app.add_systems(engine::Update,
                  engine::systems<request_needed_assets, update_loading_text, animate_throbber,
                                  update_throbber_visibility, net::replace_placeholders_with_assets,
                                  net::hide_collision_meshes>()
                      .run_if(engine::in_state(AppState::InGame)));
}

}  // namespace client
