/*
 * Runs the menu's opening sequence as a small state machine over MenuTransitionState, showing,
 * hiding and sliding panels found by their marker types. Each call of animate_menu_transition
 * works on a copy of the state, applies the current phase to the panels and writes the copy back
 * if it differs. The skip handler changes the same resource directly and leaves the panels to the
 * next animation call. Download progress comes from the shared startup status, which both the
 * phase logic and the loading panel's text and bar read through snapshots.
 */
#include "src/bin/client/ui/main_menu/menu_transition.hpp"

#include <algorithm>
#include <string>

#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/menu_materials.hpp"
#include "src/bin/client/ui/main_menu/startup_panels.hpp"
#include "src/bin/client/ui/palette.hpp"

namespace client::ui::main_menu {

namespace {

using engine::render::Visibility;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::Node;

constexpr const char* kLogTarget = "client::ui::main_menu";

// Writes only a differing value, so the phases can restate their panel visibility on every call
// without needless change marks.
template <class Marker>
void set_visibility(engine::World& world, Visibility visibility) {
  for (auto [visible] : world.query<Visibility, engine::With<Marker>>())
    visible.set_if_neq(visibility);
}

// One frame of a panel's slide: its width, its background's opacity and how far it sits below
// (positive) or above its centred place. The equal and opposite margins move an absolutely
// placed, centred panel without changing the room it is centred in.
template <class Marker>
void set_panel_look(engine::World& world, float width, float alpha, float offset) {
  for (auto [node, background] : world.query<Node, BackgroundColor, engine::With<Marker>>()) {
    // Edits a copy of the node so that layout fields other than width and the vertical margins
    // survive, and an unchanged look writes nothing.
    Node look = node.read();
    look.width = engine::ui::px(width);
    look.margin.top = engine::ui::px(offset);
    look.margin.bottom = engine::ui::px(-offset);
    node.set_if_neq(look);
    Color color = palette::panel();
    color.a = alpha;
    background.set_if_neq(BackgroundColor{color});
  }
}

// Leaves assets_ready alone, so a download that finished during the warning still counts. The
// minimum loading time is measured from the new phase_start.
void enter_loading(MenuTransitionState& state, float now) {
  state.phase = MenuTransitionPhase::Loading;
  state.phase_start = now;
  state.crossfade_started = false;
  state.fade_progress = 0.0f;
}

float clock_seconds(const engine::World& world) {
  return static_cast<float>(world.resource<engine::Time>().elapsed_seconds());
}

bool download_finished(const engine::World& world) {
  const auto* assets = world.get_resource<systems::StartupAssetState>();
  // Without the startup asset resource this is false, which keeps the sequence in the loading
  // phase.
  return assets && assets->shared_status->snapshot().finished;
}

// Cross-fade step: the loading panel fades out, shrinks and rises; the connect panel fades in,
// grows and rises into place.
void crossfade(engine::World& world, MenuTransitionState& state, float delta) {
  // Progress grows by 2 per second: a 0.016 s frame adds 0.032. The cap keeps a long frame from
  // overshooting the end positions.
  state.fade_progress = std::min(state.fade_progress + 2.0f * delta, 1.0f);
  const float rest = 1.0f - state.fade_progress;
  // Cubic ease-out, fast at first and slow at the end. At progress 0.5, rest is 0.5 and e is
  // 0.875, so the connect panel has opacity 0.875 and sits 3.75 px below its place.
  const float e = 1.0f - rest * rest * rest;
  set_visibility<LoadingPanelContainer>(world, Visibility::Visible);
  set_panel_look<LoadingPanelContainer>(world, kLoadingPanelWidth * (1.0f - 0.05f * e), 1.0f - e,
                                        -30.0f * e);
  set_visibility<ConnectPanelContainer>(world, Visibility::Visible);
  set_panel_look<ConnectPanelContainer>(world, kLoadingPanelWidth * (0.95f + 0.05f * e), e,
                                        30.0f * (1.0f - e));
}

// Sets the plain loading look first and lets the cross-fade override it. The connect panel must be
// hidden before crossfade runs, or the fading panel would end the call hidden.
void animate_loading(engine::World& world, MenuTransitionState& state, float elapsed) {
  set_visibility<EpilepyWarningPanel>(world, Visibility::Hidden);
  set_visibility<AuroraBackground>(world, Visibility::Visible);
  set_visibility<LoadingPanelContainer>(world, Visibility::Visible);
  set_visibility<ConnectPanelContainer>(world, Visibility::Hidden);
  if (state.assets_ready && !state.crossfade_started) {
    // Holds the loading panel for its minimum time even when the assets are ready at once. After
    // crossfade_started is set, this test is not reached again.
    if (elapsed < state.min_loading_duration) return;
    state.crossfade_started = true;
  }
  if (state.crossfade_started && state.fade_progress < 1.0f)
    crossfade(world, state, world.resource<engine::Time>().delta_seconds());
  // Tested after the fade step, so the frame that reaches 1 also ends the phase. The last call
  // sets the exact final width, opacity and offset, free of rounding from the easing.
  if (state.fade_progress >= 1.0f) {
    state.phase = MenuTransitionPhase::Done;
    set_visibility<LoadingPanelContainer>(world, Visibility::Hidden);
    set_panel_look<ConnectPanelContainer>(world, kLoadingPanelWidth, 1.0f, 0.0f);
  }
}

}  // namespace

void animate_menu_transition(engine::World& world) {
  auto resource = world.get_resource_mut<MenuTransitionState>();
  if (!resource) return;
  MenuTransitionState state = resource.read();
  const float now = clock_seconds(world);
  // Zero means unset, so the first call starts the phase at the current time and sees an elapsed
  // time of 0.
  if (state.phase_start == 0.0f) state.phase_start = now;
  // Polled in every phase and latched, so loading done during the warning is not waited for again.
  if (!state.assets_ready && download_finished(world)) state.assets_ready = true;
  const float elapsed = now - state.phase_start;

  switch (state.phase) {
    case MenuTransitionPhase::Warning:
      set_visibility<EpilepyWarningPanel>(world, Visibility::Visible);
      set_visibility<LoadingPanelContainer>(world, Visibility::Hidden);
      set_visibility<ConnectPanelContainer>(world, Visibility::Hidden);
      set_visibility<AuroraBackground>(world, Visibility::Hidden);
      if (elapsed < state.warning_duration) break;
      // The frame that ends the warning already shows the loading panel.
      enter_loading(state, now);
      // Elapsed time restarts at 0 here; the value computed above still belongs to the warning.
      animate_loading(world, state, 0.0f);
      break;
    case MenuTransitionPhase::Loading:
      animate_loading(world, state, elapsed);
      break;
    case MenuTransitionPhase::Done:
      // The connect panel is the panel switch's from here on (it may show the settings).
      set_visibility<EpilepyWarningPanel>(world, Visibility::Hidden);
      set_visibility<LoadingPanelContainer>(world, Visibility::Hidden);
      break;
  }
  // Compares before writing, so a frame that alters nothing does not mark the state changed.
  world.get_resource_mut<MenuTransitionState>().set_if_neq(state);
}

void handle_epilepsy_skip(engine::World& world) {
  const auto* state = world.get_resource<MenuTransitionState>();
  if (!state || state->phase != MenuTransitionPhase::Warning) return;
  using engine::input::ButtonInput;
  using engine::input::KeyCode;
  using engine::input::MouseButton;
  // Either input resource may be absent; the other one can still skip the warning.
  const auto* keys = world.get_resource<ButtonInput<KeyCode>>();
  const auto* mouse = world.get_resource<ButtonInput<MouseButton>>();
  const bool skipped =
      (keys && keys->any_just_pressed({KeyCode::Space, KeyCode::Enter, KeyCode::Escape})) ||
      (mouse && mouse->any_just_pressed({MouseButton::Left, MouseButton::Right}));
  if (!skipped) return;
  engine::log::info(kLogTarget, "epilepsy warning skipped by user");
  enter_loading(*world.get_resource_mut<MenuTransitionState>(), clock_seconds(world));
}

void update_loading_progress(engine::World& world) {
  const auto* assets = world.get_resource<systems::StartupAssetState>();
  if (!assets) return;
  const systems::StartupDownloadStatus status = assets->shared_status->snapshot();
  // A total of 0 gives 0 percent instead of a division by zero; 3 of 12 gives 25.
  const float percent = status.total == 0 ? 0.0f
                                          : static_cast<float>(status.completed) /
                                                static_cast<float>(status.total) * 100.0f;
  for (auto [text] : world.query<engine::ui::Text, engine::With<LoadingStatusText>>()) {
    if (text.read().value != status.status) text->value = status.status;
  }
  for (auto [node] : world.query<Node, engine::With<LoadingProgressBarFill>>()) {
    Node sized = node.read();
    sized.width = engine::ui::percent(percent);
    node.set_if_neq(sized);
  }
}

}  // namespace client::ui::main_menu
