// The main menu's frame in the assembled app: background size and resizing, the aurora's
// clock, and a fresh frame on every visit without leftovers of the last.

#include <algorithm>

#include <gtest/gtest.h>
#include "engine/assets/assets.hpp"
#include "engine/render/material2d.hpp"
#include "engine/render/mesh.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "src/bin/client/ui/main_menu/menu_materials.hpp"

#include "src/bin/client/ui/main_menu/main_menu.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using namespace client::ui::main_menu;
using engine::render::Assets;
using engine::render::Material2d;
using engine::render::Mesh;

// The menu stepped in quarter seconds, with the download's record held by the test.
class Menu : public test::ClientDriver {
 public:
  Menu()
      : ClientDriver(
            {.frame = std::chrono::milliseconds(250), .max_delta_ms = 1000, .first_frame = false}) {
  }
  engine::render::MeshHandle background_mesh() {
    return world().get<engine::render::Mesh2d>(single<AuroraBackground>())->handle;
  }
  // The background quad's width and height.
  glm::vec2 quad_size() {
    const Mesh* mesh = world().resource<Assets<Mesh>>().get(background_mesh());
    if (!mesh) return glm::vec2(0.0f);
    glm::vec2 low(1e9f), high(-1e9f);
    for (const glm::vec3& p : mesh->positions) {
      low = glm::min(low, glm::vec2(p));
      high = glm::max(high, glm::vec2(p));
    }
    return high - low;
  }
  engine::render::Material2dHandle material_handle() {
    return world().get<engine::render::MeshMaterial2d>(single<AuroraBackground>())->handle;
  }
  AuroraMaterial aurora() {
    const Material2d* material = world().resource<Assets<Material2d>>().get(material_handle());
    return material ? AuroraMaterial::from_uniforms(material->uniforms).value_or(AuroraMaterial{})
                    : AuroraMaterial{};
  }
  void set_window(std::uint32_t width, std::uint32_t height, float scale) {
    engine::window::Window window;
    window.physical_width = width;
    window.physical_height = height;
    window.scale_factor = scale;
    world().insert_resource(window);
  }
};

TEST(MainMenuFrame, TheBackgroundHasTheWindowsLogicalSizeAndFollowsIt) {
  Menu menu;
  menu.set_window(2560, 1440, 2.0f);
  menu.frame();
  EXPECT_EQ(menu.quad_size(), glm::vec2(1280.0f, 720.0f));
  EXPECT_EQ(menu.aurora().resolution, glm::vec2(1280.0f, 720.0f));
  const AuroraMaterial spawned = menu.aurora();
  EXPECT_EQ(spawned.bg_color_top, glm::vec3(0.05f, 0.02f, 0.15f));
  EXPECT_EQ(spawned.color_stop_1, glm::vec3(0.486f, 1.0f, 0.404f));

  // A resize replaces the quad and the resolution in the same frame, and the old quad goes
  // with its last handle, in the next frame.
  const engine::assets::AssetId<Mesh> old_mesh = menu.background_mesh();
  const std::size_t meshes = menu.world().resource<Assets<Mesh>>().size();
  menu.set_window(1600, 900, 1.0f);
  menu.frame();
  EXPECT_EQ(menu.aurora().resolution, glm::vec2(1600.0f, 900.0f));
  EXPECT_EQ(menu.quad_size(), glm::vec2(1600.0f, 900.0f));
  menu.frame();
  EXPECT_FALSE(menu.world().resource<Assets<Mesh>>().contains(old_mesh));
  EXPECT_EQ(menu.world().resource<Assets<Mesh>>().size(), meshes);

  // Within half a pixel of the window nothing is rebuilt.
  AuroraMaterial near = menu.aurora();
  near.resolution = {1599.7f, 900.3f};
  menu.world().resource_mut<Assets<Material2d>>()->get_mut(menu.material_handle())->uniforms =
      near.uniforms();
  const auto kept_mesh = menu.background_mesh();
  menu.frame();
  EXPECT_EQ(menu.aurora().resolution, glm::vec2(1599.7f, 900.3f));
  EXPECT_EQ(menu.background_mesh(), kept_mesh);
}

TEST(MainMenuFrame, WithoutAWindowTheBackgroundIsFullHdAndTheAuroraFollowsTheClock) {
  Menu menu;
  menu.world().remove_resource<engine::window::Window>();
  menu.frames(3);
  EXPECT_EQ(menu.quad_size(), glm::vec2(1920.0f, 1080.0f));
  EXPECT_EQ(menu.aurora().resolution, glm::vec2(1920.0f, 1080.0f));
  EXPECT_FLOAT_EQ(menu.aurora().time, 0.75f);
}

TEST(MainMenuFrame, EveryVisitBuildsTheMenuAfreshAndLeavingTakesItAway) {
  Menu menu;
  menu.frames(30);  // well into the loading phase
  menu.world().insert_resource(MainMenuScreen::Settings);
  const std::size_t meshes = menu.world().resource<Assets<Mesh>>().size();
  const std::size_t materials = menu.world().resource<Assets<Material2d>>().size();

  menu.go_to(client::AppState::Connecting);
  menu.frame();  // the quad and material go with their last handles, a frame later
  EXPECT_TRUE(menu.app().entities_with<MainMenuRoot>().empty());
  EXPECT_TRUE(menu.app().entities_with<MainMenuCamera>().empty());
  EXPECT_TRUE(menu.app().entities_with<AuroraBackground>().empty());
  EXPECT_FALSE(menu.world().contains_resource<MenuTransitionState>());
  EXPECT_EQ(menu.world().resource<Assets<Mesh>>().size(), meshes - 1);
  EXPECT_EQ(menu.world().resource<Assets<Material2d>>().size(), materials - 1);
  // The in-game UI goes on using the fonts.
  EXPECT_TRUE(menu.world().contains_resource<client::ui::hud::UiFonts>());

  menu.go_to(client::AppState::MainMenu);
  menu.single<MainMenuRoot>();
  menu.single<MainMenuCamera>();
  EXPECT_EQ(menu.world().resource<MainMenuScreen>(), MainMenuScreen::Connect);
  EXPECT_EQ(menu.transition().phase, MenuTransitionPhase::Warning);
  EXPECT_TRUE(menu.shown<EpilepyWarningPanel>());
  EXPECT_FALSE(menu.shown<AuroraBackground>());
  EXPECT_EQ(menu.world().resource<Assets<Mesh>>().size(), meshes);
  EXPECT_EQ(menu.world().resource<Assets<Material2d>>().size(), materials);
}

}  // namespace
