/*
 * Builds the pause overlay and keeps its panels, button colours and keyboard focus in step with
 * the game's state. Spawning tags the entities with marker components, and the two update
 * functions find them again by querying for those markers, so no entity ids are stored. Button
 * presses write resources, among them `CursorLocked`, `PauseMenuState` and `NextState<AppState>`.
 * The visibility update reads the first two back and turns them into shown or hidden panels, so
 * the effect of Resume, Settings or Close appears when that function next runs. The settings rows
 * are spawned by another module, but the panel's Close button is handled here.
 */
#include "src/bin/client/ui/hud/pause_menu.hpp"

#include <optional>

#include "engine/ecs/state.hpp"
#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/audio/ui_sound_markers.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/hud/disconnect_screen.hpp"
#include "src/bin/client/ui/hud/pause_settings_panel.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::ui::hud {
namespace {

using engine::Entity;
using engine::render::Visibility;
using engine::ui::AlignItems;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::FlexDirection;
using engine::ui::InteractionState;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::UiRect;
using keyboard_nav::ActiveFocusGroup;

constexpr std::string_view kLog = "client::ui::hud";

enum class PauseButtonStyle { Primary, Secondary, Danger };

// `hovered` and `background` are swapped as the pointer comes and goes; `label` is used once, when
// the button's text is spawned.
struct ButtonLook {
  Color background, hovered, label;
};

// Danger shares both backgrounds with Secondary and differs only in its label colour.
ButtonLook look_of(PauseButtonStyle style) {
  switch (style) {
    case PauseButtonStyle::Primary:
      return {palette::accent(), palette::accent_hovered(), Color::white()};
    case PauseButtonStyle::Secondary:
      return {palette::button(), palette::button_hovered(), Color::white()};
    case PauseButtonStyle::Danger:
      return {palette::button(), palette::button_hovered(), palette::error_text()};
  }
  // Reached only by a value outside the enumerators; it yields default colours.
  return {};
}

// `group` is a view and not a copy, so the text behind it must outlive this struct. The callers
// here pass static constants.
struct PauseButtonFocus {
  std::string_view group;
  std::int32_t order = 0;
};

// `Marker` is the type that `handle_button` later queries for, so two buttons with the same marker
// would get the same press handler. Without `focus` the button gets neither focus component, and
// its border is 0 instead of 2 pixels.
template <class Marker>
Entity spawn_pause_menu_button(engine::Commands& commands, Entity parent, std::string_view label,
                               PauseButtonStyle style, engine::ui::FontHandle font,
                               std::optional<PauseButtonFocus> focus) {
  const ButtonLook look = look_of(style);
  const Entity button = spawn_child(
      commands, parent,
      Node{.justify_content = JustifyContent::Center,
           .align_items = AlignItems::Center,
           .border = UiRect::all(px(focus ? 2.0f : 0.0f)),
           .width = percent(100),
           .height = px(50)},
      BackgroundColor{look.background}, engine::ui::BorderRadius::all(12),
      engine::ui::BorderColor::all(Color::transparent()), engine::ui::Button{},
      engine::ui::Interaction{}, audio::UiClickSound{}, audio::UiHoverSound{}, Marker{});
  if (focus)
    commands.entity(button)
        .insert(keyboard_nav::Focusable{focus->order, true})
        .insert(keyboard_nav::FocusGroup{focus->group});
  spawn_text(commands, button, Node{}, std::string(label), font, 17, look.label);
  return button;
}

// A card no taller than the window: the settings card's rows scroll inside it.
Entity spawn_panel(engine::Commands& commands, Entity root, float width, Visibility visibility) {
  return spawn_child(commands, root,
                     within_window(Node{.flex_direction = FlexDirection::Column,
                                        .align_items = AlignItems::Center,
                                        .row_gap = 12,
                                        .padding = UiRect::all(px(28)),
                                        .width = px(width)}),
                     BackgroundColor{palette::panel()}, engine::ui::BorderRadius::all(16),
                     visibility);
}

// Hover and idle backgrounds of one button kind, and its press.
template <class Marker>
void handle_button(engine::World& world, ButtonLook look, void (*on_press)(engine::World&)) {
  // The changed buttons are copied out first, so the press handlers and background writes run
  // after the query loop has ended and may change the world freely.
  std::vector<std::pair<Entity, InteractionState>> changed;
  for (auto [entity, interaction] :
       world.query<Entity, const engine::ui::Interaction, engine::With<Marker>,
                   engine::Changed<engine::ui::Interaction>>())
    changed.emplace_back(entity, interaction.state);
  for (auto [entity, state] : changed) {
    if (state == InteractionState::Pressed) {
      on_press(world);
      continue;  // a press keeps the background it had
    }
    // An entity without a background is passed over. Any state other than Pressed or Hovered gives
    // the idle colour.
    if (auto background = world.get_mut<BackgroundColor>(entity))
      background.set_if_neq({state == InteractionState::Hovered ? look.hovered : look.background});
  }
}

// Captures the cursor and records that in `CursorLocked`. The menu is not hidden here:
// `update_pause_menu_visibility` sees the lock, hides the overlay, closes the settings and
// releases the keyboard focus. Window and resource must change together, or the menu's state would
// disagree with the real cursor.
void resume(engine::World& world) {
  engine::log::info(kLog, "Resume button pressed");
  auto window = world.get_resource_mut<engine::window::Window>();
  if (!window) return;  // without a window the cursor cannot be captured: the menu stays
  window->cursor_grab = engine::window::CursorGrabMode::Locked;
  window->cursor_visible = false;
  world.resource_mut<CursorLocked>()->value = true;
}

// Sets only the flag. `update_pause_menu_visibility` shows the panel from it, and
// `refresh_pause_menu_settings` reacts to the resource having changed.
void open_settings(engine::World& world) {
  engine::log::info(kLog, "Settings button pressed");
  // Written even when open already: a second press refills the values.
  world.resource_mut<PauseMenuState>()->settings_open = true;
}

// Requests the state change only; no entity is removed here.
void back_to_menu(engine::World& world) {
  engine::log::info(kLog, "Back to menu button pressed");
  world.resource_mut<engine::NextState<AppState>>()->set(AppState::MainMenu);
}

// With the flag cleared, the next visibility update hides the settings panel and hands the
// keyboard back to the main panel's group.
void close_settings(engine::World& world) {
  engine::log::info(kLog, "Back button pressed");
  world.resource_mut<PauseMenuState>()->settings_open = false;
}

// The disconnect screen lies over the menu and takes the keyboard: were the menu to keep its
// focus group too, the two would take it from each other every frame.
bool disconnect_screen_shown(engine::World& world) {
  // Only an explicit `Visible` counts as shown; a screen set to `Inherited` would be taken as
  // absent.
  for (auto [visibility] : world.query<const Visibility, engine::With<DisconnectScreen>>())
    if (visibility == Visibility::Visible) return true;
  return false;
}

}  // namespace

// Spawns the tree once, hidden; afterwards only visibilities, colours and texts need to change.
// Root and panels get the markers that `update_pause_menu_visibility` looks for, so a panel
// without its marker would keep its first visibility.
void spawn_pause_menu(engine::Commands& commands, const UiFonts& fonts) {
  const Entity root =
      commands
          .spawn(Node{.position_type = engine::ui::PositionType::Absolute,
                      .justify_content = JustifyContent::Center,
                      .align_items = AlignItems::Center,
                      .column_gap = 16,
                      .width = percent(100),
                      .height = percent(100)},
                 BackgroundColor{Color::srgba(0.0f, 0.0f, 0.0f, 0.75f)}, Visibility::Hidden,
                 engine::ui::GlobalZIndex{kPauseMenuZ}, PauseMenu{})
          .id();
  // `Inherited` ties the main panel to the root, so hiding the root is enough to hide it. The
  // settings panel below starts `Hidden` on its own account.
  const Entity main = spawn_panel(commands, root, 320, Visibility::Inherited);
  commands.entity(main).insert(MainMenuContainer{});
  spawn_text(commands, main, bottom_margin(16), "Paused", fonts.bold, 28, Color::white());
  spawn_pause_menu_button<ResumeButton>(commands, main, "Resume", PauseButtonStyle::Primary,
                                        fonts.medium, PauseButtonFocus{kPauseMainGroup, 0});
  spawn_pause_menu_button<SettingsButton>(commands, main, "Settings", PauseButtonStyle::Secondary,
                                          fonts.medium, PauseButtonFocus{kPauseMainGroup, 1});
  spawn_child(commands, main,
              Node{.margin = UiRect::px(0, 0, 8, 8), .width = percent(100), .height = px(1)},
              BackgroundColor{palette::field_border()});
  spawn_pause_menu_button<BackToMenuButton>(commands, main, "Back to Menu",
                                            PauseButtonStyle::Danger, fonts.medium,
                                            PauseButtonFocus{kPauseMainGroup, 2});

  // Close is spawned by `spawn_settings_panel` along with the rows, and its `BackButton` marker
  // connects it to `close_settings`.
  const Entity settings = spawn_panel(commands, root, 360, Visibility::Hidden);
  commands.entity(settings).insert(SettingsMenuContainer{});
  spawn_settings_panel(commands, settings, fonts);
}

// Derives the whole menu from the current resources on each run, so nothing has to announce that
// the chat or the spawn menu opened. If the chat opens over the settings panel, the root turns
// hidden but `settings_open` stays true, and the panel is back once the chat closes. Locking the
// cursor does reset it.
void update_pause_menu_visibility(engine::World& world) {
  const bool locked = world.resource<CursorLocked>().value;
  const bool hidden = locked || spawnmenu::spawn_menu_open(world) || chat::chat_is_open(world) ||
                      disconnect_screen_shown(world);
  for (auto [visibility] : world.query<Visibility, engine::With<PauseMenu>>())
    visibility.set_if_neq(hidden ? Visibility::Hidden : Visibility::Visible);

  // Done only when the lock has just changed: clearing the focus group on every run would take it
  // from any other screen that uses the keyboard while the cursor is locked.
  if (locked && world.is_resource_changed<CursorLocked>()) {
    if (world.resource<PauseMenuState>().settings_open)
      world.resource_mut<PauseMenuState>()->settings_open = false;
    *world.resource_mut<ActiveFocusGroup>() = {};
  }

  // Read after the reset above, so a fresh lock already counts as closed settings.
  const bool settings_open = world.resource<PauseMenuState>().settings_open;
  // The main panel stays in place beside the open settings; it is never hidden separately.
  for (auto [visibility] : world.query<Visibility, engine::With<MainMenuContainer>>())
    visibility.set_if_neq(Visibility::Inherited);
  for (auto [visibility] : world.query<Visibility, engine::With<SettingsMenuContainer>>())
    visibility.set_if_neq(settings_open ? Visibility::Inherited : Visibility::Hidden);

  // A hidden menu must leave the focus group alone, since whatever covers it may own the keyboard.
  if (hidden) return;
  const std::string_view wanted = settings_open ? kPauseSettingsGroup : kPauseMainGroup;
  // Only a switch resets the focus: the node keyboard navigation focused stays focused.
  if (world.resource<ActiveFocusGroup>().group != wanted)
    *world.resource_mut<ActiveFocusGroup>() = {wanted, std::nullopt};
}

// Runs the four buttons one after another, each with its own press handler.
void update_pause_menu_main_buttons(engine::World& world) {
  const ButtonLook primary = look_of(PauseButtonStyle::Primary);
  const ButtonLook secondary = look_of(PauseButtonStyle::Secondary);
  handle_button<ResumeButton>(world, primary, resume);
  handle_button<SettingsButton>(world, secondary, open_settings);
  // The secondary look serves the Danger button too: only backgrounds are used here, and those are
  // equal. Its red label was set at spawning.
  handle_button<BackToMenuButton>(world, secondary, back_to_menu);
  handle_button<BackButton>(world, secondary, close_settings);
}

}  // namespace client::ui::hud
