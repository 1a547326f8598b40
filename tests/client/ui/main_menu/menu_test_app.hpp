#pragma once
// The client app without window or GPU, in the main menu, stepped in quarter seconds. The
// startup download's record belongs to the test: no worker starts while it is unfinished.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/visibility.hpp"
#include "src/bin/client/app.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/bin/client/ui/main_menu/main_menu.hpp"
#include "src/bin/client/ui/main_menu/menu_transition.hpp"
#include "tests/support/harness/harness.hpp"

namespace test {

class MenuTestApp {
 public:
  static constexpr engine::Duration kFrame = std::chrono::milliseconds(250);

  MenuTestApp() {
    client::AppConfig config;
    config.max_delta_ms = 1000;
    client::build_app(app, config, client::Presentation::Headless);
    // Should a worker start after all, it finds a closed port on this machine.
    app.insert_resource(client::systems::StartupDownloadConfig{.asset_host = "http://127.0.0.1:1"});
    app.insert_resource(client::systems::StartupAssetState{download, true});
  }

  engine::World& world() { return app.world(); }
  void frame(engine::Duration length = kFrame) { app.update_by(length); }
  void frames(int count) { app.update_frames(count, kFrame); }

  // Call after the first frame: entering the menu keeps only an unfinished record.
  void finish_download() {
    std::lock_guard lock(download->mutex);
    download->value.finished = true;
  }

  const client::ui::main_menu::MenuTransitionState& transition() {
    return world().resource<client::ui::main_menu::MenuTransitionState>();
  }

  // The one entity with `Marker`.
  template <class Marker>
  engine::Entity only() {
    std::vector<engine::Entity> found = app.entities_with<Marker>();
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? engine::Entity::null() : found.front();
  }

  template <class Marker>
  bool shown() {
    const auto* visibility = world().get<engine::render::Visibility>(only<Marker>());
    return visibility && *visibility == engine::render::Visibility::Visible;
  }

  void go_to(client::AppState state) {
    world().resource_mut<engine::NextState<client::AppState>>()->set(state);
    frame();
  }

  HeadlessApp app;
  client::systems::StartupStatusHandle download =
      std::make_shared<client::systems::SharedStartupStatus>();
};

}  // namespace test
