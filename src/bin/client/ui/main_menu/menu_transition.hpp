#pragma once
// The start-up sequence of every visit to the main menu: a photosensitivity warning (5 s, or
// until skipped), a loading panel that follows the startup download for at least 0.8 s, then a
// 0.5 s cross-fade from the loading panel to the connect panel.

#include <cstdint>

#include "engine/ecs/world.hpp"

namespace client::ui::main_menu {

enum class MenuTransitionPhase : std::uint8_t { Warning, Loading, Done };

// Resource, inserted fresh on every entry to the menu (which restarts the sequence).
struct MenuTransitionState {
  float fade_progress = 0.0f;  // 0 to 1 over the cross-fade
  float phase_start = 0.0f;    // clock seconds when the phase began; 0: not yet set
  float warning_duration = 5.0f;
  float min_loading_duration = 0.8f;
  MenuTransitionPhase phase = MenuTransitionPhase::Warning;
  bool assets_ready = false;  // the startup download has finished
  bool crossfade_started = false;

  // The connect and settings panels wait for this.
  bool done() const { return fade_progress >= 1.0f; }
  bool operator==(const MenuTransitionState&) const = default;
};

// Markers of the sequence's panels and of the loading panel's live parts.
struct EpilepyWarningPanel {};
struct LoadingPanelContainer {};
struct LoadingStatusText {};
struct LoadingProgressBarBg {};
struct LoadingProgressBarFill {};

// Drives the phases and the cross-fade. Up to the end of the cross-fade it alone shows or hides
// the connect panel; from then on the panel switch does.
void animate_menu_transition(engine::World& world);
// Space, Enter, Escape or a left or right click ends the warning at once.
void handle_epilepsy_skip(engine::World& world);
// Copies the download's status line and progress into the loading panel.
void update_loading_progress(engine::World& world);

}  // namespace client::ui::main_menu
