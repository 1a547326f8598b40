/*
 * Builds a hidden full-window overlay and then decides on each update whether it shows, from the
 * connection, the `GameWelcomed` flag and any pending state change. Spawning resets the flag, and
 * the update sets it once the local player has an id. The button only requests the main menu; the
 * next update sees that request as pending, hides the overlay and stops touching the keyboard
 * focus. Removing the entities is left to `cleanup_game_ui`.
 */
#include "src/bin/client/ui/hud/disconnect_screen.hpp"

#include "engine/ecs/state.hpp"
#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"
#include "src/network/client_resources.hpp"

namespace client::ui::hud {
namespace {

using engine::Entity;
using engine::render::Visibility;
using engine::ui::AlignItems;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::UiRect;
using keyboard_nav::ActiveFocusGroup;

constexpr std::string_view kLog = "client::ui::hud";

bool connection_gone(const engine::World& world) {
  const auto* client = world.get_resource<quarvel::network::NetworkClient>();
  // A missing client resource counts as a lost connection, so the screen also appears when the
  // client was removed rather than merely disconnected.
  return !client || client->is_disconnected();
}

}  // namespace

void spawn_disconnect_screen(engine::World& world) {
  engine::Commands& commands = world.commands();
  // A flag left true by an earlier game would bring the screen up while this game is still
  // connecting.
  commands.insert_resource(GameWelcomed{});
  // Without loaded fonts, default handles are used, so the overlay and its button exist all the
  // same.
  const auto* loaded = world.get_resource<UiFonts>();
  const UiFonts fonts = loaded ? *loaded : UiFonts{};
  const Entity root = commands
                          .spawn(Node{.position_type = engine::ui::PositionType::Absolute,
                                      .justify_content = JustifyContent::Center,
                                      .align_items = AlignItems::Center,
                                      .width = percent(100),
                                      .height = percent(100)},
                                 BackgroundColor{Color::srgba(0.0f, 0.0f, 0.0f, 0.85f)},
                                 // Over everything: among roots only a global z-index counts.
                                 engine::ui::GlobalZIndex{100}, Visibility::Hidden,
                                 // The game's buttons below are out of reach.
                                 engine::ui::FocusPolicy::Block, DisconnectScreen{})
                          .id();
  const Entity panel =
      spawn_child(commands, root,
                  Node{.flex_direction = engine::ui::FlexDirection::Column,
                       .align_items = AlignItems::Center,
                       .row_gap = 24,
                       .padding = UiRect::all(px(40)),
                       .width = px(400)},
                  BackgroundColor{palette::panel()}, engine::ui::BorderRadius::all(16));
  spawn_text(commands, panel, Node{}, "Disconnected", fonts.bold, 28, Color::white());
  spawn_text(commands, panel, Node{}, "You have been disconnected from the server.", fonts.regular,
             17, palette::muted_text());
  // The focus group must be the one `update_disconnect_screen_visibility` makes active, or the
  // keyboard could not reach the button.
  const Entity button =
      spawn_child(commands, panel,
                  Node{.justify_content = JustifyContent::Center,
                       .align_items = AlignItems::Center,
                       .margin = UiRect::px(0, 0, 16, 0),
                       .border = UiRect::all(px(2)),
                       .width = percent(100),
                       .height = px(50)},
                  BackgroundColor{palette::accent()}, engine::ui::BorderRadius::all(12),
                  engine::ui::BorderColor::all(Color::transparent()), engine::ui::Button{},
                  engine::ui::Interaction{}, keyboard_nav::Focusable{0, true},
                  keyboard_nav::FocusGroup{kDisconnectGroup}, DisconnectBackToMenuButton{});
  spawn_text(commands, button, Node{}, "Back to Menu", fonts.medium, 17, Color::white());
}

void update_disconnect_screen_visibility(engine::World& world) {
  // The flag latches: nothing here clears it, so the screen still shows if the player id is gone
  // by the time the connection is found lost. Testing the value first avoids writing the resource
  // on every run.
  if (world.resource<ClientState>().local_player_id) {
    if (auto welcomed = world.get_resource_mut<GameWelcomed>(); welcomed && !welcomed.read().value)
      welcomed->value = true;
  }
  const bool leaving = world.resource<engine::NextState<AppState>>().pending.has_value();
  const auto* welcomed = world.get_resource<GameWelcomed>();
  // A connection lost before the welcome leaves this false, and so does one lost while the game is
  // already being left.
  const bool shown = !leaving && welcomed && welcomed->value && connection_gone(world);
  for (auto [visibility] : world.query<Visibility, engine::With<DisconnectScreen>>())
    visibility.set_if_neq(shown ? Visibility::Visible : Visibility::Hidden);

  // A pending state change leaves the focus group to whoever asked for it.
  if (leaving) return;
  // The group is set only when it is not yet active; setting it on each run would reset the
  // focused entry every time. When the screen hides without a state change, the group is released
  // only if it is still this one, so another menu's focus stays as it is.
  const auto& focus = world.resource<ActiveFocusGroup>();
  if (shown && focus.group != kDisconnectGroup)
    *world.resource_mut<ActiveFocusGroup>() = {kDisconnectGroup, std::nullopt};
  else if (!shown && focus.group == kDisconnectGroup)
    *world.resource_mut<ActiveFocusGroup>() = {};
}

void handle_disconnect_back_to_menu(engine::World& world) {
  // The changes are gathered before any is handled, so the world is not modified while the query
  // is being iterated.
  std::vector<std::pair<Entity, engine::ui::InteractionState>> changed;
  for (auto [entity, interaction] :
       world.query<Entity, const engine::ui::Interaction, engine::With<DisconnectBackToMenuButton>,
                   engine::Changed<engine::ui::Interaction>>())
    changed.emplace_back(entity, interaction.state);
  for (auto [entity, state] : changed) {
    // Pressed sets no color, so the button keeps the one it had until the pointer state changes
    // again.
    switch (state) {
      case engine::ui::InteractionState::Pressed:
        engine::log::info(kLog, "Disconnect screen: Back to Menu pressed");
        // This only queues the change: the overlay stays up until
        // `update_disconnect_screen_visibility` finds it pending.
        world.resource_mut<engine::NextState<AppState>>()->set(AppState::MainMenu);
        break;
      case engine::ui::InteractionState::Hovered:
        // The result is used without a check, so every entity with the button marker must also
        // have a background, as the one spawned above does.
        world.get_mut<BackgroundColor>(entity).set_if_neq({palette::accent_hovered()});
        break;
      case engine::ui::InteractionState::None:
        world.get_mut<BackgroundColor>(entity).set_if_neq({palette::accent()});
        break;
    }
  }
}

}  // namespace client::ui::hud
