#pragma once
// The running client in a game (no server), drawing the spawn menu's previews; with `draw`, on
// the software GPU into a 128 x 128 window.

#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/render/render_plugin.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/rendering/model_preview.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/bin/client/ui/spawnmenu/catalogue.hpp"
#include "src/models/models.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace client::rendering::model_preview {

inline test::ClientDriverOptions not_started() {
  test::ClientDriverOptions options;
  options.first_frame = false;
  return options;
}

class ModelPreviewFixture : public testing::Test {
 protected:
  explicit ModelPreviewFixture(bool draw = false) : driver(not_started()) {
    if (draw) {
      engine::render::use_software_driver_if_unset();
      driver.app().add_plugins(engine::render::RenderPlugin{{kPreviewSize, kPreviewSize}});
    }
    driver.frame();
  }

  const ModelPreviews& previews() { return driver.world().resource<ModelPreviews>(); }
  // One frame; while a model's scene loads, real time passes first, so a loaded machine's I/O
  // pool finishes it within the frames a preview allows.
  void step() {
    if (previews().current && !previews().current->scene_ready)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    driver.frame();
  }
  // Frames until `done`, at most `limit`; false when it never held.
  bool frames_until(const std::function<bool()>& done, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      step();
    }
    return done();
  }
  // Nothing waits, nothing is in progress and every item of the catalogue has its preview.
  bool all_drawn() {
    if (!previews().queue.empty() || previews().current) return false;
    for (const auto& item : ui::spawnmenu::current_spawn_catalogue(driver.world()).items)
      if (!previews().preview_of(item.look)) return false;
    return true;
  }

  // A server asset whose file is the router model, cached or only listed; `bounds` as its
  // collider.
  void add_model_asset(std::uint32_t id, const std::string& file, bool cached,
                       std::optional<quarvel::protocol::Aabb> bounds = std::nullopt) {
    auto manager = driver.world().resource_mut<systems::ClientAssetManager>();
    std::optional<quarvel::protocol::ColliderData> collider;
    if (bounds)
      collider = quarvel::protocol::ColliderData{quarvel::protocol::ColliderData::Aabb{*bounds}};
    const quarvel::protocol::AssetId asset{id};
    manager->asset_list[asset] =
        systems::ListedAsset{.file_name = file, .collider = collider, .cache_name = file};
    if (!cached) return;
    const auto path = quarvel::app_dirs::asset_cache_root() / file;
    test::write_file(
        path, std::string(reinterpret_cast<const char*>(quarvel::models::fritzbox_glb.data()),
                          quarvel::models::fritzbox_glb.size()));
    manager->available_assets[asset] = systems::CachedAsset{path, file, collider, std::nullopt};
  }

  test::ClientDriver driver;
};

}  // namespace client::rendering::model_preview
