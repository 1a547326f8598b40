#pragma once
// The running client in a game (no server), its cursor captured as during play, with the spawn
// menu driven as a player drives it.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ecs/hierarchy.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/bin/client/ui/spawnmenu/catalogue.hpp"
#include "src/bin/client/ui/spawnmenu/item_grid.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace client::ui::spawnmenu {

class SpawnMenuFixture : public testing::Test {
 protected:
  SpawnMenuFixture() {
    driver.go_to(AppState::InGame);
    play();
  }

  // The cursor captured, as after a click into the game.
  void play() {
    auto window = driver.world().resource_mut<engine::window::Window>();
    window->cursor_grab = engine::window::CursorGrabMode::Locked;
    window->cursor_visible = false;
    driver.world().resource_mut<CursorLocked>()->value = true;
    driver.frame();
  }
  engine::input::ButtonInput<engine::input::KeyCode>& keys() {
    return *driver.world().resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>();
  }
  // Q goes down and stays down for a second frame, which fills the grid.
  void hold_q() {
    keys().press(engine::input::KeyCode::KeyQ);
    driver.frames(2);
  }
  void release_q() {
    keys().release(engine::input::KeyCode::KeyQ);
    driver.frame();
  }
  void right_click(engine::Entity node) {
    driver.hover(node);
    driver.world().resource_mut<engine::input::ButtonInput<engine::input::MouseButton>>()->press(
        engine::input::MouseButton::Right);
    driver.frame();
    driver.world().resource_mut<engine::input::ButtonInput<engine::input::MouseButton>>()->release(
        engine::input::MouseButton::Right);
    driver.frame();
  }

  bool open() { return driver.world().resource<SpawnMenuState>().is_open; }
  bool locked() { return driver.world().resource<CursorLocked>().value; }
  bool visible(engine::Entity entity) {
    return *driver.world().get<engine::render::Visibility>(entity) !=
           engine::render::Visibility::Hidden;
  }

  // The server's list, as the asset manager holds it.
  void list_assets(std::vector<std::pair<std::uint32_t, std::string>> files) {
    auto manager = driver.world().resource_mut<systems::ClientAssetManager>();
    manager->asset_list.clear();
    for (auto& [id, file] : files)
      manager->asset_list[quarvel::protocol::AssetId{id}] =
          systems::ListedAsset{.file_name = file, .cache_name = file};
  }

  // The grid's buttons in their order.
  std::vector<engine::Entity> item_buttons() {
    const auto* children = driver.world().get<engine::Children>(driver.single<SpawnItemsGrid>());
    return children ? children->entities : std::vector<engine::Entity>{};
  }
  // What each button stands for, by the catalogue.
  std::vector<std::string> item_names() {
    const SpawnCatalogue& catalogue = current_spawn_catalogue(driver.world());
    std::vector<std::string> names;
    for (engine::Entity button : item_buttons())
      names.push_back(catalogue.items.at(driver.world().get<SpawnItemButton>(button)->index).name);
    return names;
  }
  // The text of `node` or of its first child that has one.
  std::string text_in(engine::Entity node) {
    if (const auto* text = driver.world().get<engine::ui::Text>(node)) return text->value;
    if (const auto* children = driver.world().get<engine::Children>(node))
      for (engine::Entity child : *children)
        if (std::string found = text_in(child); !found.empty()) return found;
    return "";
  }

  test::ClientDriver driver;
};

}  // namespace client::ui::spawnmenu
