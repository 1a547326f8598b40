/*
 * Carries a press on a settings button through to the stored settings, the nodes that show them
 * and the saved copy. The button handler collects changed interactions, applies each press to
 * GameSettings, rewrites the displays it affects, saves, and then recolours the button. The
 * displays read GameSettings back from the world, so a change has to be applied before it is
 * shown. Clearing the asset cache takes a separate path that touches no setting. Adding a control
 * means keeping the switches that apply it, list its displays and format its text in step.
 */
#include "src/bin/client/ui/settings_controls.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/bin/client/systems/startup_assets.hpp"

namespace client::ui::settings {
namespace {

using engine::ui::Color;
using engine::ui::InteractionState;

// Cache messages are logged under this name whichever screen the button is on.
constexpr std::string_view kLog = "client::ui::main_menu";

// fmax and fmin take the bound when the value is not a number.
float step_down(float value, float step, float lower) {
  // Only the lower bound is enforced here. A field of view of 32 steps to 27 and is raised to 30.
  return std::fmax(value - step, lower);
}
float step_up(float value, float step, float upper) {
  // Only the upper bound is enforced. Render distance steps down from 50 to 0 and is raised to 10,
  // after which the steps up run 60, 110 and so on to 960, then 1000.
  return std::fmin(value + step, upper);
}

// The table is indexed by value minus one and gives the cycle 1, 2, 4, 8, 16, 1. The range check
// guards the index; 16, 0 and values that are no level, such as 3, go to 1.
std::uint16_t next_anisotropy(std::uint16_t value) {
  static constexpr std::uint16_t kNext[] = {2, 4, 1, 8, 1, 1, 1, 16};
  return value >= 1 && value <= 8 ? kNext[value - 1] : 1;
}

const char* on_off(bool value) {
  return value ? "On" : "Off";
}

void clear_cache(engine::World& world) {
  // On failure the asset manager's records and the startup state are left as they were.
  if (auto cleared = quarvel::app_dirs::clear_asset_cache(); !cleared) {
    engine::log::warn(kLog, "Failed to clear asset cache: {}", cleared.error().message());
    return;
  }
  engine::log::info(kLog, "Cleared asset cache");
  // The files the asset manager had checked are gone too.
  if (auto assets = world.get_resource_mut<systems::ClientAssetManager>())
    systems::forget_cached_files(*assets);
  // The startup pack's files are gone with it: fetch them again (a running download is kept).
  if (world.contains_resource<systems::StartupAssetState>()) systems::setup_startup_assets(world);
}

void press(engine::World& world, SettingControl control) {
  // Handled before GameSettings is looked up, so the cache can be cleared without that resource
  // and nothing is saved for it.
  if (control == SettingControl::ClearAssetCache) {
    clear_cache(world);
    return;
  }
  auto settings = world.get_resource_mut<GameSettings>();
  if (!settings) return;
  // Applied first, because show_setting reads the new value back from the world.
  apply_setting_control(*settings, control);
  for (SettingDisplay display : displays_changed_by(control)) show_setting(world, display);
  save_settings(world.resource<GameSettings>());
}

// `current` is the colour the button has now; returning it means no change for this state.
Color button_colour(const engine::World& world, SettingControl control, InteractionState state,
                    Color current) {
  if (control == SettingControl::VsyncToggle) {
    if (state == InteractionState::Hovered) return current;  // no hover colour of its own
    const auto* settings = world.get_resource<GameSettings>();
    // The setting decides, not the interaction. A press has already been applied by the time this
    // runs, so the box takes the colour of the new value.
    return settings && settings->vsync ? colors::vsync_on() : colors::idle();
  }
  switch (state) {
    case InteractionState::Hovered:
      return colors::hover();
    case InteractionState::None:
      return colors::idle();
    case InteractionState::Pressed:
      // Other buttons keep the colour they had when pressed, normally the hover one.
      return control == SettingControl::ClearAssetCache ? colors::clear_pressed() : current;
  }
  return current;
}

}  // namespace

namespace colors {
// Doubles as the colour of the VSync box while VSync is off.
Color idle() {
  return Color::srgb(0.227f, 0.227f, 0.235f);
}
Color hover() {
  return Color::srgb(0.28f, 0.28f, 0.29f);
}
Color vsync_on() {
  return Color::srgb(0.188f, 0.82f, 0.345f);
}
Color clear_pressed() {
  return Color::srgb(0.18f, 0.18f, 0.19f);
}
}  // namespace colors

std::int32_t whole_number(float value) {
  if (std::isnan(value)) return 0;
  // A float holds 2^31 exactly but not 2^31 - 1, so the upper test is >=. The lower bound -2^31 is
  // itself a valid result, hence the strict < below. Casting a float outside the range would be
  // undefined.
  constexpr float kHigh = 2147483648.0f;  // 2^31, the first value past the range
  if (value >= kHigh) return std::numeric_limits<std::int32_t>::max();
  if (value < -kHigh) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

void apply_setting_control(GameSettings& s, SettingControl control) {
  switch (control) {
    case SettingControl::FovDecrease:
      s.fov = step_down(s.fov, 5.0f, 30.0f);
      break;
    case SettingControl::FovIncrease:
      s.fov = step_up(s.fov, 5.0f, 120.0f);
      break;
    case SettingControl::VsyncToggle:
      s.vsync = !s.vsync;
      break;
    case SettingControl::AudioVolumeDecrease:
      // Volume is a fraction from 0 to 1, so one press is 5 percent; 0.03 steps to 0.
      s.audio_volume = step_down(s.audio_volume, 0.05f, 0.0f);
      break;
    case SettingControl::AudioVolumeIncrease:
      s.audio_volume = step_up(s.audio_volume, 0.05f, 1.0f);
      break;
    case SettingControl::RenderDistanceDecrease:
      s.render_distance = step_down(s.render_distance, 50.0f, 10.0f);
      break;
    case SettingControl::RenderDistanceIncrease:
      s.render_distance = step_up(s.render_distance, 50.0f, 1000.0f);
      break;
    case SettingControl::CollisionSoundsToggle:
      // Cycles Enabled, Disabled, Auto and back to Enabled.
      s.collision_sounds_mode =
          s.collision_sounds_mode == CollisionSoundsMode::Enabled    ? CollisionSoundsMode::Disabled
          : s.collision_sounds_mode == CollisionSoundsMode::Disabled ? CollisionSoundsMode::Auto
                                                                     : CollisionSoundsMode::Enabled;
      break;
    case SettingControl::ClearAssetCache:
      // Changes no setting; press handles this control before it gets here.
      break;
    case SettingControl::ShadowsToggle:
      // The volumetric lighting choice is left alone, so it applies again once shadows are back
      // on.
      s.shadows_enabled = !s.shadows_enabled;
      break;
    case SettingControl::VolumetricLightingToggle:
      s.volumetric_lighting = !s.volumetric_lighting;
      break;
    case SettingControl::ExposureModeToggle:
      // Cycles Normal, Bodycam, SN9C201, Off and back to Normal.
      s.exposure_mode = s.exposure_mode == ExposureMode::Normal    ? ExposureMode::Bodycam
                        : s.exposure_mode == ExposureMode::Bodycam ? ExposureMode::SN9C201
                        : s.exposure_mode == ExposureMode::SN9C201 ? ExposureMode::Off
                                                                   : ExposureMode::Normal;
      break;
    case SettingControl::AnisotropicFilteringToggle:
      s.anisotropic_filtering = next_anisotropy(s.anisotropic_filtering);
      break;
    case SettingControl::DiscordRpcToggle:
      s.discord_rpc_enabled = !s.discord_rpc_enabled;
      break;
  }
}

// Has to agree with what apply_setting_control changes and what setting_text reads, or a display
// keeps its old text after a press.
std::vector<SettingDisplay> displays_changed_by(SettingControl control) {
  switch (control) {
    case SettingControl::FovDecrease:
    case SettingControl::FovIncrease:
      return {SettingDisplay::Fov};
    case SettingControl::VsyncToggle:
      return {SettingDisplay::Vsync};
    case SettingControl::AudioVolumeDecrease:
    case SettingControl::AudioVolumeIncrease:
      return {SettingDisplay::AudioVolume};
    case SettingControl::RenderDistanceDecrease:
    case SettingControl::RenderDistanceIncrease:
      return {SettingDisplay::RenderDistance};
    case SettingControl::CollisionSoundsToggle:
      return {SettingDisplay::CollisionSounds};
    case SettingControl::ClearAssetCache:
      return {};
    case SettingControl::ShadowsToggle:
      // The volumetric lighting text depends on the shadows setting too, so both are refreshed.
      return {SettingDisplay::Shadows, SettingDisplay::VolumetricLighting};
    case SettingControl::VolumetricLightingToggle:
      return {SettingDisplay::VolumetricLighting};
    case SettingControl::ExposureModeToggle:
      return {SettingDisplay::ExposureMode};
    case SettingControl::AnisotropicFilteringToggle:
      return {SettingDisplay::AnisotropicFiltering};
    case SettingControl::DiscordRpcToggle:
      return {SettingDisplay::DiscordRpc};
  }
  // Reached only by a value outside the enumerators.
  return {};
}

std::string setting_text(const GameSettings& s, SettingDisplay display) {
  switch (display) {
    case SettingDisplay::Fov:
      return fmt::format("{}", whole_number(s.fov));
    case SettingDisplay::Vsync:
      return "";
    case SettingDisplay::AudioVolume: {
      // The fraction is dropped, but a hundredth of a percent is allowed for: the steps are
      // binary fractions and two steps down from 0.5 store 0.39999998, which is 40%.
      const double percent = static_cast<double>(s.audio_volume) * 100.0 + 0.01;
      return fmt::format("{}%", whole_number(static_cast<float>(percent)));
    }
    case SettingDisplay::RenderDistance:
      return fmt::format("{}", whole_number(s.render_distance));
    case SettingDisplay::CollisionSounds:
      return s.collision_sounds_mode == CollisionSoundsMode::Enabled    ? "On"
             : s.collision_sounds_mode == CollisionSoundsMode::Disabled ? "Off"
                                                                        : "Auto";
    case SettingDisplay::Shadows:
      return on_off(s.shadows_enabled);
    case SettingDisplay::VolumetricLighting:
      // While shadows are off the stored choice is not shown, only why it has no effect.
      return s.shadows_enabled ? on_off(s.volumetric_lighting) : "Off (needs shadows)";
    case SettingDisplay::ExposureMode:
      return std::string(variant_name(s.exposure_mode));
    case SettingDisplay::AnisotropicFiltering:
      // A value that is no level shows as Off. For example, 3 shows Off, and the next press moves
      // it to 1, which also shows Off.
      switch (s.anisotropic_filtering) {
        case 2:
        case 4:
        case 8:
        case 16:
          return fmt::format("{}x", s.anisotropic_filtering);
        default:
          return "Off";
      }
    case SettingDisplay::DiscordRpc:
      return on_off(s.discord_rpc_enabled);
  }
  return "";
}

bool show_setting(engine::World& world, SettingDisplay display) {
  const auto* settings = world.get_resource<GameSettings>();
  // Missing settings give the same answer as a missing display.
  if (!settings) return false;
  bool found = false;
  if (display == SettingDisplay::Vsync) {
    const auto visibility = settings->vsync ? engine::render::Visibility::Inherited
                                            : engine::render::Visibility::Hidden;
    // The indicator and the button are separate nodes with different components, so two passes are
    // needed; either one counts as found.
    for (auto [shown, value] :
         world.query<engine::render::Visibility, const SettingValueDisplay>()) {
      if (value.display != SettingDisplay::Vsync) continue;
      shown.set_if_neq(visibility);
      found = true;
    }
    for (auto [background, button] :
         world.query<engine::ui::BackgroundColor, const SettingControlButton>()) {
      if (button.control != SettingControl::VsyncToggle) continue;
      background.set_if_neq({settings->vsync ? colors::vsync_on() : colors::idle()});
      found = true;
    }
    return found;
  }
  // Formatted once and written to each matching node in the world, not just those of one screen.
  const std::string wanted = setting_text(*settings, display);
  for (auto [text, value] : world.query<engine::ui::Text, const SettingValueDisplay>()) {
    if (value.display != display) continue;
    found = true;
    // Compared through the read access first, so a text that already matches is not written.
    if (text.read().value != wanted) text->value = wanted;
  }
  return found;
}

std::vector<SettingControl> handle_setting_buttons(engine::World& world,
                                                   std::span<const SettingControl> controls) {
  struct Change {
    engine::Entity button;
    SettingControl control;
    InteractionState state;
  };
  // Gathered before anything is applied, because a press modifies components and resources that a
  // running query may be walking. The states are copied, so a press does not alter what later
  // entries saw.
  std::vector<Change> changes;
  // A kind listed twice in `controls` would be collected twice, and a toggle would then undo
  // itself.
  for (SettingControl kind : controls) {
    for (auto [entity, interaction, button] :
         world.query<engine::Entity, const engine::ui::Interaction, const SettingControlButton,
                     engine::Changed<engine::ui::Interaction>>()) {
      if (button.control == kind) changes.push_back({entity, kind, interaction.state});
    }
  }
  // Each press is applied, shown and saved before the next button is looked at.
  std::vector<SettingControl> pressed;
  for (const Change& change : changes) {
    if (change.state == InteractionState::Pressed) {
      // Comes before the recolouring below so that the VSync button sees the new setting.
      press(world, change.control);
      pressed.push_back(change.control);
    }
    // A button without a background is still applied and reported; only its colour step is
    // skipped.
    if (auto background = world.get_mut<engine::ui::BackgroundColor>(change.button))
      background.set_if_neq(
          {button_colour(world, change.control, change.state, background.read().color)});
  }
  return pressed;
}

}  // namespace client::ui::settings
