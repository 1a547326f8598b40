#pragma once
// The settings controls the main menu and the pause menu share: what each button does to
// `GameSettings` (steps clamped toward the bound they move to, toggles, cycles), how each
// setting is shown, and the button handling that applies a press, refreshes the displays and
// saves. A screen puts `SettingControlButton` and `SettingValueDisplay` on its nodes (beside
// its own markers) and runs `handle_setting_buttons` with the kinds it owns.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/ecs/world.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/state.hpp"

namespace client::ui::settings {

enum class SettingControl : std::uint8_t {
  FovDecrease,
  FovIncrease,
  VsyncToggle,
  AudioVolumeDecrease,
  AudioVolumeIncrease,
  RenderDistanceDecrease,
  RenderDistanceIncrease,
  CollisionSoundsToggle,
  ClearAssetCache,
  ShadowsToggle,
  VolumetricLightingToggle,
  ExposureModeToggle,
  AnisotropicFilteringToggle,
  DiscordRpcToggle,
};

enum class SettingDisplay : std::uint8_t {
  Fov,
  Vsync,  // not a text: the indicator's visibility and the VSync button's colour
  AudioVolume,
  RenderDistance,
  CollisionSounds,
  Shadows,
  VolumetricLighting,
  ExposureMode,
  AnisotropicFiltering,
  DiscordRpc,
};

inline constexpr SettingDisplay kAllSettingDisplays[] = {
    SettingDisplay::Fov,
    SettingDisplay::Vsync,
    SettingDisplay::AudioVolume,
    SettingDisplay::RenderDistance,
    SettingDisplay::CollisionSounds,
    SettingDisplay::Shadows,
    SettingDisplay::VolumetricLighting,
    SettingDisplay::ExposureMode,
    SettingDisplay::AnisotropicFiltering,
    SettingDisplay::DiscordRpc,
};

// On a button: the control it is.
struct SettingControlButton {
  SettingControl control;
};
// On a value text (or the VSync indicator): the setting it shows.
struct SettingValueDisplay {
  SettingDisplay display;
};

namespace colors {
engine::ui::Color idle();
engine::ui::Color hover();
engine::ui::Color vsync_on();
engine::ui::Color clear_pressed();
}  // namespace colors

// The value as a whole number: truncated toward zero, saturated to 32 bits, 0 for NaN.
std::int32_t whole_number(float value);
// One press of a settings control (not Clear Asset Cache, which changes no setting).
void apply_setting_control(GameSettings& settings, SettingControl control);
// The displays a press of `control` changes.
std::vector<SettingDisplay> displays_changed_by(SettingControl control);
// What a text display shows ("" for the VSync indicator, which is no text).
std::string setting_text(const GameSettings& settings, SettingDisplay display);

// Writes every display of `display` from `GameSettings`: the text, or the VSync indicator's
// visibility and the VSync button's colour. Returns whether such a display exists.
bool show_setting(engine::World& world, SettingDisplay display);
// The buttons of `controls` whose interaction changed, kind by kind in that order: hover and
// idle colours, and a press applied, shown and saved (Clear Asset Cache clears the cache and
// starts the startup download again so its files come back). Returns the controls pressed.
std::vector<SettingControl> handle_setting_buttons(engine::World& world,
                                                   std::span<const SettingControl> controls);

}  // namespace client::ui::settings
