// Visiting the main menu again and again: whatever the menu and the game's screens load or
// make (fonts, images, meshes, materials) is reused or freed, never piled up.

#include <gtest/gtest.h>

#include <array>

#include "engine/assets/asset_server.hpp"
#include "engine/render/material.hpp"
#include "engine/render/material2d.hpp"
#include "engine/render/mesh.hpp"
#include "engine/ui/font.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using client::AppState;
using engine::assets::Assets;

TEST(MenuVisits, AHundredVisitsKeepTheAssetsOfTheSecond) {
  test::ClientDriver client;
  auto live = [&] {
    const engine::World& world = client.world();
    return std::array{world.resource<Assets<engine::ui::Font>>().size(),
                      world.resource<Assets<engine::render::Image>>().size(),
                      world.resource<Assets<engine::render::Mesh>>().size(),
                      world.resource<Assets<engine::render::StandardMaterial>>().size(),
                      world.resource<Assets<engine::render::Material2d>>().size()};
  };
  auto fonts_settled = [&] {
    const auto& server = client.world().resource<engine::assets::AssetServer>();
    const auto& fonts = client.world().resource<client::ui::hud::UiFonts>();
    for (const auto& font :
         {fonts.regular, fonts.medium, fonts.bold, fonts.mono, fonts.mono_bold}) {
      const auto state = server.load_state(font);
      if (font.is_valid() && state != engine::assets::LoadState::Loaded &&
          state != engine::assets::LoadState::Failed)
        return false;
    }
    return true;
  };
  // Into the game and back to the menu; then the frame that frees what the menu let go.
  auto visit = [&] {
    client.go_to(AppState::InGame);
    client.go_to(AppState::MainMenu);
    ASSERT_TRUE(client.app().update_until(fonts_settled));
    client.frame();
  };

  visit();
  visit();
  const auto second = live();
  EXPECT_GT(second[0], 0u) << "the UI's fonts are loaded";
  for (int i = 2; i < 100; ++i) visit();
  EXPECT_EQ(live(), second);
}

}  // namespace
