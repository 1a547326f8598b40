#include "src/bin/client/ui/main_menu/settings_panel.hpp"

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/audio/ui_sound_markers.hpp"
#include "src/bin/client/rendering/ui_icon.hpp"
#include "src/bin/client/ui/main_menu/main_menu.hpp"
#include "src/bin/client/ui/main_menu/menu_nodes.hpp"
#include "src/bin/client/ui/main_menu/menu_palette.hpp"
#include "src/bin/client/ui/settings_controls.hpp"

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
using settings::SettingControl;
using settings::SettingControlButton;
using settings::SettingDisplay;
using settings::SettingValueDisplay;

struct Builder {
  engine::Commands& commands;
  const hud::UiFonts& fonts;
  Entity panel;

  Entity row(const char* label) {
    const Entity r = spawn_child(commands, panel,
                                 Node{.justify_content = JustifyContent::SpaceBetween,
                                      .align_items = AlignItems::Center,
                                      .padding = UiRect::px(0, 0, 8, 8),
                                      .width = percent(100)});
    spawn_text(commands, r, Node{}, label, fonts.regular, 17, Color::white());
    return r;
  }
  Entity group(Entity r) {
    return spawn_child(commands, r, Node{.align_items = AlignItems::Center, .column_gap = 8});
  }
  template <class Marker>
  Entity button(Entity parent, Node node, float radius, Color background, SettingControl control) {
    node.justify_content = JustifyContent::Center;
    node.align_items = AlignItems::Center;
    return spawn_child(commands, parent, node, BackgroundColor{background},
                       BorderRadius::all(radius), engine::ui::Button{}, engine::ui::Interaction{},
                       audio::UiClickSound{}, audio::UiHoverSound{}, Marker{},
                       SettingControlButton{control});
  }
  template <class... Extra>
  Entity icon(Entity parent, const char* name, std::uint32_t size, Extra... extra) {
    return spawn_child(commands, parent, Node{.width = px(float(size)), .height = px(float(size))},
                       rendering::UiIcon{.name = name, .size = size}, extra...);
  }
  template <class Value>
  Entity value_text(Entity parent, const char* text, SettingDisplay display) {
    return spawn_text(commands, parent, Node{}, text, fonts.regular, 17, Color::white(), Value{},
                      SettingValueDisplay{display});
  }
  template <class Decrease, class Value, class Increase>
  void stepper(const char* label, const char* value, float value_width, SettingControl decrease,
               SettingControl increase, SettingDisplay display) {
    const Entity g = group(row(label));
    const Node step{.width = px(36), .height = px(36)};
    icon(button<Decrease>(g, step, 8, settings::colors::idle(), decrease), "minus", 20);
    const Entity box = spawn_child(
        commands, g, Node{.justify_content = JustifyContent::Center, .width = px(value_width)});
    value_text<Value>(box, value, display);
    icon(button<Increase>(g, step, 8, settings::colors::idle(), increase), "plus", 20);
  }
  template <class Button, class Value>
  void cycle(const char* label, const char* value, float width, SettingControl control,
             SettingDisplay display) {
    value_text<Value>(button<Button>(row(label), Node{.width = px(width), .height = px(36)}, 8,
                                     settings::colors::idle(), control),
                      value, display);
  }
};

}  // namespace

void spawn_main_menu_settings_panel(engine::Commands& commands, Entity root,
                                    const hud::UiFonts& fonts) {
  const Entity panel = spawn_child(commands, root,
                                   Node{.position_type = engine::ui::PositionType::Absolute,
                                        .flex_direction = FlexDirection::Column,
                                        .align_items = AlignItems::Center,
                                        .row_gap = 16,
                                        .padding = UiRect::all(px(32)),
                                        .width = px(380)},
                                   BackgroundColor{palette::panel()}, BorderRadius::all(16),
                                   engine::render::Visibility::Hidden, MainMenuSettingsContainer{});
  Builder b{commands, fonts, panel};
  spawn_text(commands, panel, bottom_margin(24), "Settings", fonts.bold, 34, Color::white());
  b.stepper<MainMenuFovDecreaseButton, MainMenuFovValueText, MainMenuFovIncreaseButton>(
      "Field of View", "70", 44, SettingControl::FovDecrease, SettingControl::FovIncrease,
      SettingDisplay::Fov);
  b.icon(b.button<MainMenuVsyncToggleButton>(
             b.group(b.row("VSync")), Node{.width = px(24), .height = px(24)}, 4,
             settings::colors::vsync_on(), SettingControl::VsyncToggle),
         "check", 18, MainMenuVsyncValueText{}, SettingValueDisplay{SettingDisplay::Vsync},
         engine::render::Visibility::Inherited);
  b.stepper<MainMenuAudioVolumeDecreaseButton, MainMenuAudioVolumeValueText,
            MainMenuAudioVolumeIncreaseButton>(
      "Audio Volume", "50%", 44, SettingControl::AudioVolumeDecrease,
      SettingControl::AudioVolumeIncrease, SettingDisplay::AudioVolume);
  b.stepper<MainMenuRenderDistanceDecreaseButton, MainMenuRenderDistanceValueText,
            MainMenuRenderDistanceIncreaseButton>(
      "Render Distance", "1000", 50, SettingControl::RenderDistanceDecrease,
      SettingControl::RenderDistanceIncrease, SettingDisplay::RenderDistance);
  b.cycle<MainMenuCollisionSoundsToggleButton, MainMenuCollisionSoundsValueText>(
      "Collision Sounds", "On", 80, SettingControl::CollisionSoundsToggle,
      SettingDisplay::CollisionSounds);
  b.cycle<MainMenuShadowsToggleButton, MainMenuShadowsValueText>(
      "Shadows", "On", 80, SettingControl::ShadowsToggle, SettingDisplay::Shadows);
  b.cycle<MainMenuVolumetricLightingToggleButton, MainMenuVolumetricLightingValueText>(
      "Volumetric Lighting", "On", 80, SettingControl::VolumetricLightingToggle,
      SettingDisplay::VolumetricLighting);
  b.cycle<MainMenuExposureModeToggleButton, MainMenuExposureModeValueText>(
      "Exposure Mode", "Normal", 100, SettingControl::ExposureModeToggle,
      SettingDisplay::ExposureMode);
  b.cycle<MainMenuAnisotropicFilteringToggleButton, MainMenuAnisotropicFilteringValueText>(
      "Anisotropic Filtering", "16x", 80, SettingControl::AnisotropicFilteringToggle,
      SettingDisplay::AnisotropicFiltering);
  b.cycle<MainMenuDiscordRpcToggleButton, MainMenuDiscordRpcValueText>(
      "Discord RPC", "On", 80, SettingControl::DiscordRpcToggle, SettingDisplay::DiscordRpc);
  spawn_child(commands, panel,
              Node{.margin = UiRect::px(0, 0, 8, 8), .width = percent(100), .height = px(1)},
              BackgroundColor{palette::field_border()});
  spawn_text(
      commands,
      b.button<MainMenuClearCacheButton>(panel, Node{.width = percent(100), .height = px(50)}, 12,
                                         settings::colors::idle(), SettingControl::ClearAssetCache),
      Node{}, "Clear Asset Cache", fonts.regular, 17, Color::srgb(1.0f, 0.624f, 0.039f));
  const Entity back =
      spawn_child(commands, panel,
                  Node{.justify_content = JustifyContent::Center,
                       .align_items = AlignItems::Center,
                       .margin = UiRect::px(0, 0, 8, 0),
                       .border = UiRect::all(px(2)),
                       .width = percent(100),
                       .height = px(50)},
                  BackgroundColor{settings::colors::idle()}, BorderRadius::all(12),
                  engine::ui::BorderColor::all(Color::transparent()), engine::ui::Button{},
                  engine::ui::Interaction{}, audio::UiReturnSound{}, audio::UiHoverSound{},
                  MainMenuBackButton{});
  spawn_text(commands, back, Node{}, "Back", fonts.regular, 17, palette::accent());
}

}  // namespace client::ui::main_menu
