/*
 * Spawns a settings panel's rows through a shared command queue, composing each from small
 * helpers: a row with its label, a button or group in it, then an icon or value text. Buttons
 * carry SettingControlButton and values carry SettingValueDisplay, the components by which the
 * shared settings code later finds them. The values are spawned with fixed starting texts that
 * show_setting replaces with the real ones. With a focus group, a counter in the builder numbers
 * the buttons, so the order of calls is also the order of keyboard focus.
 */
#pragma once
// The rows of a settings panel, built alike by the main menu and the pause menu: a label with a
// stepper (minus, value, plus), the VSync box, or a cycle button. Every button carries its
// screen's marker beside the shared settings-control components. A panel that keyboard
// navigation walks gives each button a 2 px focus border and the next place in its group. Rows
// keep their height in a panel too short for them (which then scrolls).

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/audio/ui_sound_markers.hpp"
#include "src/bin/client/rendering/ui_icon.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/settings_controls.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::ui::settings {

// Keeps references to the commands and fonts and a view of the group name, so these have to
// outlive the builder. Focus numbering starts at 0 in each instance; two builders given the same
// group would hand out the same places twice.
class SettingsRows {
 public:
  // Rows go under `panel`; with `focus_group`, buttons join it in the order they are built.
  SettingsRows(engine::Commands& commands, const hud::UiFonts& fonts, engine::Entity panel,
               std::optional<std::string_view> focus_group = std::nullopt)
      : commands_(commands), fonts_(fonts), panel_(panel), focus_group_(focus_group) {}

  // The minus button is built before the plus button, which puts it to the left and earlier in the
  // focus order.
  template <class Decrease, class Value, class Increase>
  void stepper(const char* label, const char* value, float value_width, SettingControl decrease,
               SettingControl increase, SettingDisplay display) {
    using engine::ui::px;
    const engine::Entity g = group(row(label));
    const engine::ui::Node step{.width = px(36), .height = px(36)};
    icon(button<Decrease>(g, step, 8, colors::idle(), decrease), "minus", 20);
    // A box of fixed width around the value keeps the buttons in place when the text changes
    // length, for example from "95%" to "100%".
    const engine::Entity box =
        spawn_child(commands_, g,
                    engine::ui::Node{.justify_content = engine::ui::JustifyContent::Center,
                                     .width = px(value_width)});
    value_text<Value>(box, value, display);
    icon(button<Increase>(g, step, 8, colors::idle(), increase), "plus", 20);
  }

  // The green box with a check icon that shows whether VSync is on.
  template <class Toggle, class Indicator>
  void vsync_box(const char* label) {
    using engine::ui::px;
    // Starts green with its check visible, the state for VSync on; show_setting corrects both if
    // the setting is off.
    const engine::Entity box =
        button<Toggle>(group(row(label)), engine::ui::Node{.width = px(24), .height = px(24)}, 4,
                       colors::vsync_on(), SettingControl::VsyncToggle);
    // Replaces the transparent border colour that button() has just set, so this has to come after
    // it. Without a focus group the node has no border width and needs no colour.
    if (focus_group_)
      commands_.entity(box).insert(engine::ui::BorderColor::all(palette::field_border()));
    // The icon gets a Visibility of its own because show_setting looks for that component together
    // with SettingValueDisplay and switches the check through it.
    icon(box, "check", 18, Indicator{}, SettingValueDisplay{SettingDisplay::Vsync},
         engine::render::Visibility::Inherited);
  }

  // The value text sits inside the button, so the button itself shows the current choice and each
  // press moves it on.
  template <class Button, class Value>
  void cycle(const char* label, const char* value, float width, SettingControl control,
             SettingDisplay display) {
    value_text<Value>(button<Button>(row(label),
                                     engine::ui::Node{.width = engine::ui::px(width),
                                                      .height = engine::ui::px(36)},
                                     8, colors::idle(), control),
                      value, display);
  }

  // The ten setting rows in their order. `M` names the screen's markers: `FovDecrease`,
  // `FovValue`, `FovIncrease`, `VsyncToggle`, `VsyncValue`, and so on for each row.
  template <class M>
  void setting_rows() {
    // On a fresh builder with a focus group, the field of view buttons take places 0 and 1, VSync
    // 2, volume 3 and 4, render distance 5 and 6, and the six cycle buttons 7 to 12. Moving a row
    // changes these places as well as the layout.
    stepper<typename M::FovDecrease, typename M::FovValue, typename M::FovIncrease>(
        "Field of View", "70", 44, SettingControl::FovDecrease, SettingControl::FovIncrease,
        SettingDisplay::Fov);
    vsync_box<typename M::VsyncToggle, typename M::VsyncValue>("VSync");
    stepper<typename M::AudioVolumeDecrease, typename M::AudioVolumeValue,
            typename M::AudioVolumeIncrease>(
        "Audio Volume", "50%", 44, SettingControl::AudioVolumeDecrease,
        SettingControl::AudioVolumeIncrease, SettingDisplay::AudioVolume);
    // Slightly wider than the other steppers, whose values are shorter than "1000".
    stepper<typename M::RenderDistanceDecrease, typename M::RenderDistanceValue,
            typename M::RenderDistanceIncrease>(
        "Render Distance", "1000", 50, SettingControl::RenderDistanceDecrease,
        SettingControl::RenderDistanceIncrease, SettingDisplay::RenderDistance);
    cycle<typename M::CollisionSoundsToggle, typename M::CollisionSoundsValue>(
        "Collision Sounds", "On", 80, SettingControl::CollisionSoundsToggle,
        SettingDisplay::CollisionSounds);
    cycle<typename M::ShadowsToggle, typename M::ShadowsValue>(
        "Shadows", "On", 80, SettingControl::ShadowsToggle, SettingDisplay::Shadows);
    cycle<typename M::VolumetricLightingToggle, typename M::VolumetricLightingValue>(
        "Volumetric Lighting", "On", 80, SettingControl::VolumetricLightingToggle,
        SettingDisplay::VolumetricLighting);
    // Wider than the other cycle buttons to hold names such as "SN9C201".
    cycle<typename M::ExposureModeToggle, typename M::ExposureModeValue>(
        "Exposure Mode", "Normal", 100, SettingControl::ExposureModeToggle,
        SettingDisplay::ExposureMode);
    cycle<typename M::AnisotropicFilteringToggle, typename M::AnisotropicFilteringValue>(
        "Anisotropic Filtering", "16x", 80, SettingControl::AnisotropicFilteringToggle,
        SettingDisplay::AnisotropicFiltering);
    cycle<typename M::DiscordRpcToggle, typename M::DiscordRpcValue>(
        "Discord RPC", "On", 80, SettingControl::DiscordRpcToggle, SettingDisplay::DiscordRpc);
  }

  // The full-width Clear Asset Cache button with its orange label.
  template <class Marker>
  engine::Entity clear_cache_button(bool sounds) {
    // Sits directly under the panel without a labelled row. Its text has no SettingValueDisplay,
    // so refreshing the settings leaves it alone.
    const engine::Entity b = button<Marker>(
        panel_,
        engine::ui::Node{
            .width = engine::ui::percent(100), .height = engine::ui::px(50), .flex_shrink = 0},
        12, colors::idle(), SettingControl::ClearAssetCache, sounds);
    spawn_text(commands_, b, engine::ui::Node{}, "Clear Asset Cache", fonts_.regular, 17,
               engine::ui::Color::srgb(1.0f, 0.624f, 0.039f));
    // Returned so that the screen can add components of its own.
    return b;
  }

  // A full-width line with `margin` above and below.
  void divider(float margin) {
    using engine::ui::px;
    // The space taken is the line plus both margins: a margin of 8 uses 17 px of the panel's
    // height.
    spawn_child(commands_, panel_,
                engine::ui::Node{.margin = engine::ui::UiRect::px(0, 0, margin, margin),
                                 .width = engine::ui::percent(100),
                                 .height = px(1),
                                 .flex_shrink = 0},
                engine::ui::BackgroundColor{palette::field_border()});
  }

  // A settings button under `parent`: centred content, rounded, with the click and hover sounds
  // unless `sounds` is off.
  template <class Marker>
  engine::Entity button(engine::Entity parent, engine::ui::Node node, float radius,
                        engine::ui::Color background, SettingControl control, bool sounds = true) {
    // The node was passed by value, so these changes stay local. They replace any alignment the
    // caller had set.
    node.justify_content = engine::ui::JustifyContent::Center;
    node.align_items = engine::ui::AlignItems::Center;
    // The border takes up its width from the start, so showing focus needs only a change of colour
    // and does not shift the content.
    if (focus_group_) node.border = engine::ui::UiRect::all(engine::ui::px(2));
    // handle_setting_buttons finds a button by its Interaction and SettingControlButton and
    // recolours its BackgroundColor, so these three belong together.
    const engine::Entity b =
        spawn_child(commands_, parent, node, engine::ui::BackgroundColor{background},
                    engine::ui::BorderRadius::all(radius), engine::ui::Button{},
                    engine::ui::Interaction{}, Marker{}, SettingControlButton{control});
    if (sounds) commands_.entity(b).insert(audio::UiClickSound{}).insert(audio::UiHoverSound{});
    // The counter moves on only when there is a group. Each button takes the next place at the
    // moment it is built.
    if (focus_group_)
      commands_.entity(b)
          .insert(engine::ui::BorderColor::all(engine::ui::Color::transparent()))
          .insert(keyboard_nav::Focusable{next_order_++, true})
          .insert(keyboard_nav::FocusGroup{*focus_group_});
    return b;
  }

 private:
  // Space between the children pushes the label to the left edge and whatever is added next to the
  // right edge, so a row is meant to get one more child. Several controls go into a group first.
  engine::Entity row(const char* label) {
    const engine::Entity r =
        spawn_child(commands_, panel_,
                    engine::ui::Node{.justify_content = engine::ui::JustifyContent::SpaceBetween,
                                     .align_items = engine::ui::AlignItems::Center,
                                     .padding = engine::ui::UiRect::px(0, 0, 8, 8),
                                     .width = engine::ui::percent(100),
                                     .flex_shrink = 0});
    spawn_text(commands_, r, engine::ui::Node{}, label, fonts_.regular, 17,
               engine::ui::Color::white());
    return r;
  }
  // Holds a row's controls together as a single child, 8 px apart, so that the row does not spread
  // them across its width.
  engine::Entity group(engine::Entity r) {
    return spawn_child(
        commands_, r,
        engine::ui::Node{.align_items = engine::ui::AlignItems::Center, .column_gap = 8});
  }
  // The one size sets both the node's sides and the size asked of the icon. The extra components
  // land on the icon's own node, not on its parent.
  template <class... Extra>
  engine::Entity icon(engine::Entity parent, const char* name, std::uint32_t size, Extra... extra) {
    const auto side = engine::ui::px(static_cast<float>(size));
    return spawn_child(commands_, parent, engine::ui::Node{.width = side, .height = side},
                       rendering::UiIcon{.name = name, .size = size}, extra...);
  }
  // The display tag lets show_setting find this text, and the Value marker lets the screen tell it
  // from its other texts.
  template <class Value>
  engine::Entity value_text(engine::Entity parent, const char* text, SettingDisplay display) {
    return spawn_text(commands_, parent, engine::ui::Node{}, text, fonts_.regular, 17,
                      engine::ui::Color::white(), Value{}, SettingValueDisplay{display});
  }

  engine::Commands& commands_;
  const hud::UiFonts& fonts_;
  engine::Entity panel_;
  // Empty for a panel without keyboard navigation; its buttons then get neither border nor focus
  // components.
  std::optional<std::string_view> focus_group_;
  // The place the next button gets in the focus group.
  std::int32_t next_order_ = 0;
};

}  // namespace client::ui::settings
