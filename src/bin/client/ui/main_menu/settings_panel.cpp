/*
 * Builds the main menu's settings card as a tree of UI entities and leaves it hidden. The title
 * and the Back button hang directly on the card, while the setting rows go into a scrolling column
 * between them, filled by the shared row builder. No input is handled here: controls get marker
 * components, and systems find them by those. Children are laid out top to bottom in the order
 * they are spawned, so the order of the calls is the order on screen.
 */
#include "src/bin/client/ui/main_menu/settings_panel.hpp"

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/audio/ui_sound_markers.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/main_menu/main_menu.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/settings_rows.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::ui::main_menu {
namespace {

using engine::Entity;
using engine::ui::AlignItems;
using engine::ui::BackgroundColor;
using engine::ui::BorderRadius;
using engine::ui::Color;
using engine::ui::FlexDirection;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::UiRect;

// Tells the shared row builder which component types to put on this menu's controls and value
// texts. It is passed as a template argument and no object of it is made here, so the alias names
// are the interface: renaming one means changing the builder too.
struct Markers {
  using FovDecrease = MainMenuFovDecreaseButton;
  using FovValue = MainMenuFovValueText;
  using FovIncrease = MainMenuFovIncreaseButton;
  using VsyncToggle = MainMenuVsyncToggleButton;
  using VsyncValue = MainMenuVsyncValueText;
  using AudioVolumeDecrease = MainMenuAudioVolumeDecreaseButton;
  using AudioVolumeValue = MainMenuAudioVolumeValueText;
  using AudioVolumeIncrease = MainMenuAudioVolumeIncreaseButton;
  using RenderDistanceDecrease = MainMenuRenderDistanceDecreaseButton;
  using RenderDistanceValue = MainMenuRenderDistanceValueText;
  using RenderDistanceIncrease = MainMenuRenderDistanceIncreaseButton;
  using CollisionSoundsToggle = MainMenuCollisionSoundsToggleButton;
  using CollisionSoundsValue = MainMenuCollisionSoundsValueText;
  using ShadowsToggle = MainMenuShadowsToggleButton;
  using ShadowsValue = MainMenuShadowsValueText;
  using VolumetricLightingToggle = MainMenuVolumetricLightingToggleButton;
  using VolumetricLightingValue = MainMenuVolumetricLightingValueText;
  using ExposureModeToggle = MainMenuExposureModeToggleButton;
  using ExposureModeValue = MainMenuExposureModeValueText;
  using AnisotropicFilteringToggle = MainMenuAnisotropicFilteringToggleButton;
  using AnisotropicFilteringValue = MainMenuAnisotropicFilteringValueText;
  using DiscordRpcToggle = MainMenuDiscordRpcToggleButton;
  using DiscordRpcValue = MainMenuDiscordRpcValueText;
};

}  // namespace

void spawn_main_menu_settings_panel(engine::Commands& commands, Entity root,
                                    const hud::UiFonts& fonts) {
  // Taller than a 720 px window: the rows scroll between the title and Back, and keyboard focus
  // brings each control into view.
  const Entity panel =
      spawn_child(commands, root,
                  within_window(Node{.position_type = engine::ui::PositionType::Absolute,
                                     .flex_direction = FlexDirection::Column,
                                     .align_items = AlignItems::Center,
                                     .row_gap = 16,
                                     .padding = UiRect::all(px(32)),
                                     .width = px(380)}),
                  BackgroundColor{palette::panel()}, BorderRadius::all(16),
                  engine::render::Visibility::Hidden, MainMenuSettingsContainer{});
  spawn_text(commands, panel, bottom_margin(24), "Settings", fonts.bold, 34, Color::white());
  // The column repeats the panel's gap of 16 because a gap spaces direct children only; the
  // panel's own would not reach the rows in here.
  const Entity rows = spawn_child(commands, panel,
                                  scrolling_part(Node{.flex_direction = FlexDirection::Column,
                                                      .align_items = AlignItems::Center,
                                                      .row_gap = 16}));
  // The builder gets `rows` as its parent, not `panel`, so what it adds scrolls. It also gets the
  // group name that Back uses below; with two different names, Back would fall outside the rows'
  // focus group.
  settings::SettingsRows b{commands, fonts, rows, kMainMenuSettingsGroup};
  b.setting_rows<Markers>();
  b.divider(8);
  b.clear_cache_button<MainMenuClearCacheButton>(/*sounds=*/true);
  // Back is a child of `panel`, so it stays in place while the rows scroll, and a `flex_shrink` of
  // 0 keeps its 50 px when the card is squeezed into a low window. The transparent border reserves
  // its 2 px from the start, so colouring it later moves nothing. `switch_panel_on_press` matches
  // on `Interaction`, `BackgroundColor` and the marker together; without any one of them the
  // button would not respond.
  const Entity back =
      spawn_child(commands, panel,
                  Node{.justify_content = JustifyContent::Center,
                       .align_items = AlignItems::Center,
                       .margin = UiRect::px(0, 0, 8, 0),
                       .border = UiRect::all(px(2)),
                       .width = percent(100),
                       .height = px(50),
                       .flex_shrink = 0},
                  BackgroundColor{settings::colors::idle()}, BorderRadius::all(12),
                  engine::ui::BorderColor::all(Color::transparent()), engine::ui::Button{},
                  engine::ui::Interaction{}, audio::UiReturnSound{}, audio::UiHoverSound{},
                  keyboard_nav::Focusable{100, true},
                  keyboard_nav::FocusGroup{kMainMenuSettingsGroup}, MainMenuBackButton{});
  // The label needs no placement of its own, since the button centres its child on both axes.
  spawn_text(commands, back, Node{}, "Back", fonts.regular, 17, palette::accent());
}

}  // namespace client::ui::main_menu
