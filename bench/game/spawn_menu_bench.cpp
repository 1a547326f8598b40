// The spawn menu with 200 catalogue items (the three built-in ones and 197 server assets) in the
// headless client, in a game: the frame that opens the menu (its buttons spawned, laid out and
// put in the draw list), the frames while it stays open and nothing changes (nodes rebuilt and
// heap allocations), and how many frames the previews of all 200 items take: with stand-in cubes
// (no model to load), and with every model cached, at 60 frames a second.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/app/diagnostics.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/window/input.hpp"
#include "engine/window/sdl_events.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/rendering/model_preview.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/bin/client/ui/spawnmenu/catalogue.hpp"
#include "src/bin/client/ui/spawnmenu/item_grid.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "src/models/models.hpp"
#include "tests/support/allocation_counter/allocation_counter.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using client::rendering::model_preview::ModelPreviews;
namespace spawnmenu = client::ui::spawnmenu;

constexpr std::uint32_t kServerAssets = 197;
constexpr int kRuns = 20;
constexpr int kIdleFrames = 100;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The server's list in the client's asset manager; with `cached`, every model is in the cache.
void list_assets(test::ClientDriver& driver, bool cached) {
  auto manager = driver.world().resource_mut<client::systems::ClientAssetManager>();
  const std::string bytes(reinterpret_cast<const char*>(quarvel::models::fritzbox_glb.data()),
                          quarvel::models::fritzbox_glb.size());
  for (std::uint32_t i = 0; i < kServerAssets; ++i) {
    const std::string file = fmt::format("prop_{:03}.glb", i);
    const quarvel::protocol::AssetId id{100 + i};
    manager->asset_list[id] = client::systems::ListedAsset{.file_name = file, .cache_name = file};
    if (!cached) continue;
    const auto path = quarvel::app_dirs::asset_cache_root() / file;
    test::write_file(path, bytes);
    manager->available_assets[id] = client::systems::CachedAsset{path, file, {}, {}};
  }
}

bool all_previews_done(test::ClientDriver& driver) {
  const auto& previews = driver.world().resource<ModelPreviews>();
  if (!previews.queue.empty() || previews.current) return false;
  for (const auto& item : spawnmenu::current_spawn_catalogue(driver.world()).items)
    if (!previews.preview_of(item.look)) return false;
  return true;
}

// A game entered with the cursor captured and the 200 items listed.
void enter(test::ClientDriver& driver, bool cached) {
  driver.go_to(client::AppState::InGame);
  list_assets(driver, cached);
  driver.world().resource_mut<client::CursorLocked>()->value = true;
  driver.frame();
}

std::vector<engine::Entity> buttons(test::ClientDriver& driver) {
  const auto* children =
      driver.world().get<engine::Children>(driver.single<spawnmenu::SpawnItemsGrid>());
  return children ? children->entities : std::vector<engine::Entity>{};
}

void opening_and_idle() {
  std::vector<double> opening, idle_ms, layout_ms, draw_ms, menu_ms;
  long allocations = 0, most_allocations = 0, rebuilt = 0;
  for (int run = 0; run < kRuns; ++run) {
    test::ClientDriver driver;
    enter(driver, false);
    driver.frames(5);
    auto& keys = *driver.world().resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>();
    keys.press(engine::input::KeyCode::KeyQ);
    menu_ms.push_back(0.0);
    const auto start = Clock::now();
    driver.app().update_by(std::chrono::microseconds(16'667));
    opening.push_back(ms_since(start));
    for (const engine::SystemTime& time :
         driver.world().resource<engine::SystemTimes>().last_frame) {
      const double ms = std::chrono::duration<double, std::milli>(time.duration).count();
      if (time.name == "engine::ui::update_ui_layout") layout_ms.push_back(ms);
      if (time.name == "engine::ui::update_ui_draw_list") draw_ms.push_back(ms);
      if (time.name.starts_with("client::ui::spawnmenu::")) menu_ms.back() += ms;
    }
    engine::window::begin_input_frame(driver.world());
    if (buttons(driver).size() != 200) {
      fmt::print(stderr, "the opening frame built {} buttons, not 200\n", buttons(driver).size());
      std::exit(1);
    }
    // Nothing changes once every preview is drawn and shown.
    for (int frame = 0; frame < 1000 && !all_previews_done(driver); ++frame) {
      // A scene loads on the I/O pool in real time, which these quick frames would outrun.
      const auto& current = driver.world().resource<ModelPreviews>().current;
      if (current && !current->scene_ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      driver.frame();
    }
    if (!all_previews_done(driver)) {
      const auto& previews = driver.world().resource<ModelPreviews>();
      fmt::print(stderr, "previews not done: queue {}, current {}, previews {}\n",
                 previews.queue.size(), previews.current.has_value(), previews.previews.size());
      std::exit(1);
    }
    driver.frames(3);
    const auto before = buttons(driver);
    for (int frame = 0; frame < kIdleFrames; ++frame) {
      const auto entities = driver.world().entity_count();
      const auto at = Clock::now();
      test::start_counting_allocations();
      driver.app().update_by(std::chrono::microseconds(16'667));
      const long counted = test::stop_counting_allocations();
      idle_ms.push_back(ms_since(at));
      engine::window::begin_input_frame(driver.world());
      rebuilt += driver.world().entity_count() != entities;
      allocations += counted;
      most_allocations = std::max(most_allocations, counted);
    }
    rebuilt += buttons(driver) != before;
  }
  for (auto* figures : {&opening, &idle_ms, &layout_ms, &draw_ms, &menu_ms})
    std::sort(figures->begin(), figures->end());
  fmt::print(
      "opening the menu with 200 items (spawn, layout, draw list; whole frame): median "
      "{:.2f} ms, max {:.2f} ms over {} runs (target at most 3 ms)\n",
      opening[opening.size() / 2], opening.back(), kRuns);
  fmt::print(
      "  of it (medians): UI layout {:.2f} ms, UI draw list {:.2f} ms, the spawn menu's "
      "systems {:.2f} ms\n",
      layout_ms[layout_ms.size() / 2], draw_ms[draw_ms.size() / 2], menu_ms[menu_ms.size() / 2]);
  fmt::print(
      "menu open, nothing changing: median frame {:.2f} ms; nodes rebuilt {}; "
      "allocations per frame mean {:.2f}, max {} (target 0)\n",
      idle_ms[idle_ms.size() / 2], rebuilt,
      static_cast<double>(allocations) / (kRuns * kIdleFrames), most_allocations);
}

// Frames from entering the game until every item has its preview; with `paced`, each frame
// lasts its 1/60 s of real time, as in a running game.
void previews(bool cached) {
  test::ClientDriver driver;
  enter(driver, cached);
  const auto start = Clock::now();
  int frames = 1;
  while (!all_previews_done(driver) && frames < 10'000) {
    const auto frame_start = Clock::now();
    driver.frame();
    ++frames;
    if (cached) std::this_thread::sleep_until(frame_start + std::chrono::microseconds(16'667));
  }
  const auto& done = driver.world().resource<ModelPreviews>();
  fmt::print(
      "previews of 200 items {}: {} frames ({:.2f} s), {} previews, {} drawn with their "
      "model (target 200 frames plus load time)\n",
      cached ? "with every model cached, at 60 frames a second"
             : "with stand-in cubes (nothing to load)",
      frames, ms_since(start) / 1000.0, done.previews.size(), done.model_rendered.size());
}

}  // namespace

int main() {
  opening_and_idle();
  previews(false);
  previews(true);
  return 0;
}
