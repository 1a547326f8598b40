#pragma once
// The pause menu's settings panel: ten setting rows, Clear Asset Cache and Close, built from the
// rows the main menu's panel shares (ui/settings_rows.hpp); the values refilled whenever the
// panel opens; the settings applied once when a game starts; and the controls that change them.

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::ui::hud {

struct FovDecreaseButton {};
struct FovIncreaseButton {};
struct FovValueText {};
struct VsyncToggleButton {};
struct VsyncValueText {};  // the check icon
struct AudioVolumeDecreaseButton {};
struct AudioVolumeIncreaseButton {};
struct AudioVolumeValueText {};
struct RenderDistanceDecreaseButton {};
struct RenderDistanceIncreaseButton {};
struct RenderDistanceValueText {};
struct CollisionSoundsToggleButton {};
struct CollisionSoundsValueText {};
struct ShadowsToggleButton {};
struct ShadowsValueText {};
struct VolumetricLightingToggleButton {};
struct VolumetricLightingValueText {};
struct ExposureModeToggleButton {};
struct ExposureModeValueText {};
struct AnisotropicFilteringToggleButton {};
struct AnisotropicFilteringValueText {};
struct DiscordRpcToggleButton {};
struct DiscordRpcValueText {};
struct ClearCacheButton {};

// Resource: the value displays are to be refilled (the panel was opened in this frame).
struct PauseMenuSettingsNeedsRefresh {
  bool value = false;
};

// Fills `panel` (the settings container) with the title, the rows, Clear Asset Cache and Close;
// the values are placeholders until the game's start and each opening show the settings.
void spawn_settings_panel(engine::Commands& commands, engine::Entity panel, const UiFonts& fonts);

// Refills every value display, Discord's included, in the frame the panel opens.
void refresh_pause_menu_settings(engine::World& world);
// On entering the game, once the camera and the panel exist: every display, the main camera's
// field of view and far plane, and the window's VSync.
void apply_initial_settings(engine::World& world);

// The main camera's field of view and far plane from `GameSettings` (a perspective one only).
void apply_settings_to_camera(engine::World& world);
// The window presents with vertical sync while `vsync` is on (nothing without a window).
void apply_vsync_to_window(engine::World& world);

// The controls: each applies a press to `GameSettings`, shows it and saves it.
void update_pause_menu_settings_fov_vsync(engine::World& world);
void update_pause_menu_settings_audio_render(engine::World& world);
void update_pause_menu_settings_collision(engine::World& world);
void update_pause_menu_settings_graphics(engine::World& world);
void update_pause_menu_discord_rpc_setting(engine::World& world);
void update_pause_menu_settings_actions(engine::World& world);

}  // namespace client::ui::hud
