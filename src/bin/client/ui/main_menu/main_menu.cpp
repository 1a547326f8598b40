/*
 * Builds the main menu's entities and resources on entry, chooses the visible panel while it runs,
 * and removes the entities on exit. `MenuTransitionState` and `MainMenuScreen` steer the middle
 * part: the first says whether the start-up sequence still owns the connect panel, the second
 * which panel follows it. `update_main_menu_panels` also hands the keyboard focus group to the
 * settings panel and takes it back. The marker components on the spawned roots are what the
 * clean-up searches for.
 */
#include "src/bin/client/ui/main_menu/main_menu.hpp"

#include <vector>

#include "engine/assets/asset_server.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material2d.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/shapes.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/main_menu_music.hpp"
#include "src/bin/client/ui/main_menu/menu_materials.hpp"
#include "src/bin/client/ui/main_menu/menu_transition.hpp"
#include "src/bin/client/ui/main_menu/menu_window.hpp"
#include "src/bin/client/ui/main_menu/settings_panel.hpp"
#include "src/bin/client/ui/main_menu/startup_panels.hpp"

namespace client::ui::main_menu {

namespace {

using engine::Entity;
using engine::render::Assets;
using engine::render::Material2d;
using engine::render::Mesh;
using engine::render::Visibility;
using keyboard_nav::ActiveFocusGroup;

// The menus' accent blue, which the loading bar's gradient is made from.
constexpr glm::vec3 kAccentSrgb{0.039f, 0.518f, 1.0f};
// The background's size while there is no window to measure.
constexpr glm::vec2 kFallbackSize{1920.0f, 1080.0f};

// The window is measured once here, and the same size goes to the mesh and to the shader's
// resolution, so the two agree. The background starts hidden.
void spawn_background(engine::World& world) {
  const glm::vec2 size = window_logical_size(world).value_or(kFallbackSize);
  const auto mesh = world.resource_mut<Assets<Mesh>>()->add(engine::render::rectangle(size));
  AuroraMaterial aurora;
  aurora.resolution = size;
  const auto material = world.resource_mut<Assets<Material2d>>()->add(
      Material2d{aurora_shader(world), aurora.uniforms(), {}});
  world.commands().spawn(AuroraBackground{}, engine::render::Mesh2d{mesh},
                         engine::render::MeshMaterial2d{material},
                         engine::Transform::from_xyz(0.0f, 0.0f, -100.0f),
                         engine::GlobalTransform{}, Visibility::Hidden);
}

// All four panels hang below this one root, so removing `MainMenuRoot` with its descendants takes
// them along.
void spawn_menu_root(engine::World& world, const hud::UiFonts& fonts) {
  const ProgressBarGradientMaterial bar = ProgressBarGradientMaterial::from_base_srgb(kAccentSrgb);
  engine::ui::UiMaterial bar_fill{progress_bar_gradient_shader(world), bar.uniforms(), {}};
  const Entity root =
      world.commands()
          .spawn(MainMenuRoot{},
                 engine::ui::Node{.flex_direction = engine::ui::FlexDirection::Row,
                                  .justify_content = engine::ui::JustifyContent::Center,
                                  .align_items = engine::ui::AlignItems::Center,
                                  .width = engine::ui::percent(100),
                                  .height = engine::ui::percent(100)},
                 engine::ui::BackgroundColor{engine::ui::Color::transparent()}, Visibility::Visible,
                 engine::ui::GlobalZIndex{100})
          .id();
  // Later panels draw over earlier ones.
  spawn_warning_panel(world, root, fonts);
  // The fill material is moved into the loading panel and must not be used after this call.
  spawn_loading_panel(world, root, fonts, std::move(bar_fill));
  spawn_connect_panel(world, root, fonts);
  spawn_main_menu_settings_panel(world.commands(), root, fonts);
}

// Despawns every entity with `Marker`, with its descendants.
template <class Marker>
void despawn_all(engine::World& world) {
  // The entities are collected first because `world.despawn_recursive` alters the world directly,
  // which must not happen while the query is still iterating.
  std::vector<Entity> found;
  for (auto [entity] : world.query<Entity, engine::With<Marker>>()) found.push_back(entity);
  for (Entity entity : found) world.despawn_recursive(entity);
}

}  // namespace

// Expects the previous menu to have been cleaned up, since it spawns without looking for existing
// entities. Inserting the resources anew restarts the sequence, returns to the connect panel and
// re-arms the music.
void spawn_main_menu(engine::World& world) {
  // While the fonts of the last visit live, the search hands out the same assets again.
  const hud::UiFonts fonts = hud::load_ui_fonts(world.resource<engine::assets::AssetServer>());
  world.insert_resource(fonts);
  world.commands().spawn(MainMenuCamera{}, engine::render::Camera2d{}, engine::Transform{},
                         engine::GlobalTransform{});
  spawn_background(world);
  world.insert_resource(MainMenuScreen::Connect);
  world.insert_resource(MenuTransitionState{});
  world.insert_resource(MainMenuMusicPending{});
  spawn_menu_root(world, fonts);
}

// With `Settings` chosen and the sequence done, the connect panel is hidden and the settings panel
// visible. With the sequence still running, the connect panel is left untouched and the settings
// panel is hidden whatever was chosen. A missing transition state counts as done, and a missing
// screen as `Connect`.
void update_main_menu_panels(engine::World& world) {
  const auto* transition = world.get_resource<MenuTransitionState>();
  const bool done = !transition || transition->done();
  const auto* chosen = world.get_resource<MainMenuScreen>();
  const MainMenuScreen screen = chosen ? *chosen : MainMenuScreen::Connect;
  // Until the sequence is done the connect panel is the sequence's to show (it fades it in).
  if (done) {
    const Visibility connect =
        screen == MainMenuScreen::Connect ? Visibility::Visible : Visibility::Hidden;
    for (auto [visible] : world.query<Visibility, engine::With<ConnectPanelContainer>>())
      visible.set_if_neq(connect);
  }
  const bool settings_shown = done && screen == MainMenuScreen::Settings;
  for (auto [visible] : world.query<Visibility, engine::With<MainMenuSettingsContainer>>())
    visible.set_if_neq(settings_shown ? Visibility::Visible : Visibility::Hidden);
  // After the frame's keyboard navigation: the key that opened the panel presses nothing in it.
  const bool ours = world.resource<ActiveFocusGroup>().group == kMainMenuSettingsGroup;
  // The group is written only when ownership has to change. Assigning it every frame would reset
  // the focused item to none and undo the keyboard navigation; on closing, the check on `ours`
  // keeps another group's focus from being cleared.
  if (settings_shown && !ours)
    *world.resource_mut<ActiveFocusGroup>() = {kMainMenuSettingsGroup, std::nullopt};
  else if (!settings_shown && ours)
    *world.resource_mut<ActiveFocusGroup>() = {};
}

// The focus group is released only if the settings panel holds it, so it does not outlive its
// panel. Dropping `MainMenuMusicPending` also stops `spawn_main_menu_music` from starting a track
// after the menu is gone.
void cleanup_main_menu(engine::World& world) {
  if (world.resource<ActiveFocusGroup>().group == kMainMenuSettingsGroup)
    *world.resource_mut<ActiveFocusGroup>() = {};
  despawn_all<MainMenuRoot>(world);
  despawn_all<MainMenuCamera>(world);
  despawn_all<MainMenuMusic>(world);
  despawn_all<AuroraBackground>(world);
  world.remove_resource<MainMenuMusicPending>();
  world.remove_resource<MenuTransitionState>();
}

}  // namespace client::ui::main_menu
