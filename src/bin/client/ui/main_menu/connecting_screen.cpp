/*
 * Builds the connecting overlay, keeps its text and spinner current, and takes it down again.
 * `spawn_connecting_screen` resets `ConnectionProgress`, which the other functions then share: the
 * status text flows from it to the overlay, and `leave_connecting` stores the target state in it.
 * `cleanup_connecting_screen` reads that target to tell a successful join, which keeps the client,
 * from a return to the menu, which disconnects it. The marker components are how the later calls
 * find the entities spawned here.
 */
#include "src/bin/client/ui/main_menu/connecting_screen.hpp"

#include <cmath>

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/audio/ui_sound_markers.hpp"
#include "src/bin/client/rendering/ui_icon.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"
#include "src/network/client_resources.hpp"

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

constexpr std::string_view kLog = "client::ui::main_menu";

Color cancel_hovered() {
  return Color::srgb(0.25f, 0.25f, 0.28f);
}

// The root fills the window and centres a fixed-width column holding the spinner, title, status
// line and Cancel, in that order from top to bottom.
void spawn_overlay(engine::Commands& commands, const hud::UiFonts& fonts) {
  Entity root = commands
                    .spawn(Node{.position_type = engine::ui::PositionType::Absolute,
                                .justify_content = JustifyContent::Center,
                                .align_items = AlignItems::Center,
                                .width = percent(100),
                                .height = percent(100)},
                           BackgroundColor{Color::srgba(0.05f, 0.05f, 0.08f, 0.95f)},
                           engine::ui::ZIndex{50}, ConnectingScreen{})
                    .id();
  Entity panel = spawn_child(commands, root,
                             Node{.flex_direction = FlexDirection::Column,
                                  .align_items = AlignItems::Center,
                                  .row_gap = 16,
                                  .padding = UiRect::all(px(32)),
                                  .width = px(380)},
                             BackgroundColor{palette::panel()}, BorderRadius::all(16));
  // The marker sits on this 60 px box and not on the icon; `animate_connecting_spinner` reaches
  // the 48 px icon as its child.
  Entity spinner = spawn_child(commands, panel,
                               Node{.justify_content = JustifyContent::Center,
                                    .align_items = AlignItems::Center,
                                    .margin = UiRect::px(0, 0, 0, 8),
                                    .width = px(60),
                                    .height = px(60)},
                               ConnectingSpinner{});
  spawn_child(commands, spinner, Node{.width = px(48), .height = px(48)},
              rendering::UiIcon{.name = "loader", .color = palette::accent(), .size = 48});
  spawn_text(commands, panel, Node{}, "Connecting", fonts.bold, 34, Color::white());
  // The first text equals the one `spawn_connecting_screen` puts in the progress, so the first
  // status update has nothing to change.
  spawn_text(commands, panel, bottom_margin(16), "Connecting to server...", fonts.regular, 17,
             palette::muted_text(), ConnectingStatusText{});
  Entity cancel =
      spawn_child(commands, panel,
                  Node{.justify_content = JustifyContent::Center,
                       .align_items = AlignItems::Center,
                       .width = percent(100),
                       .height = px(50)},
                  BackgroundColor{palette::button()}, BorderRadius::all(12), engine::ui::Button{},
                  engine::ui::Interaction{}, ConnectingCancelButton{}, audio::UiReturnSound{},
                  audio::UiHoverSound{});
  spawn_text(commands, cancel, Node{}, "Cancel", fonts.medium, 17, Color::white());
}

}  // namespace

// The two writes belong together: the first requests the state change, the second lets the
// clean-up know its direction. A change requested without this function would leave the clean-up
// with no target, and it would then keep the client.
void leave_connecting(engine::World& world, AppState next) {
  world.resource_mut<engine::NextState<AppState>>()->set(next);
  world.resource_mut<ConnectionProgress>()->requested_state = next;
}

// Everything that belongs to one attempt is reset here; `timeout_secs` is a setting and carries
// over. A stale `saw_connecting` would let a leftover disconnected client fail the new attempt at
// once.
void spawn_connecting_screen(engine::World& world) {
  auto progress = world.resource_mut<ConnectionProgress>();
  progress->start_time = world.resource<engine::Time>().elapsed_seconds();
  progress->status_text = "Connecting to server...";
  progress->saw_connecting = false;
  progress->requested_state.reset();

  // Without loaded fonts the overlay is still built, with a default `UiFonts`.
  const hud::UiFonts* fonts = world.get_resource<hud::UiFonts>();
  spawn_overlay(world.commands(), fonts ? *fonts : hud::UiFonts{});
  world.commands().spawn(engine::render::Camera2d{}, engine::Transform{}, ConnectingCamera{});
}

void update_connecting_status(engine::World& world) {
  const std::string& status = world.resource<ConnectionProgress>().status_text;
  for (auto [text] : world.query<engine::ui::Text, engine::With<ConnectingStatusText>>()) {
    // The text is written only when it differs, so an unchanged status does not mark the component
    // as changed every frame.
    if (text.read().value != status) text->value = status;
  }
}

void animate_connecting_spinner(engine::World& world) {
  // The opacity swings between 0 and 1 about every 2.1 seconds (2π / 3): it is 0.5 at t = 0,
  // reaches 1 near t = 0.52 and 0 near t = 1.57.
  float t = static_cast<float>(world.resource<engine::Time>().elapsed_seconds());
  // The icon is drawn in the accent colour; its image's tint gives the pulsing opacity.
  const Color tint = Color::linear(1.0f, 1.0f, 1.0f, 0.5f + 0.5f * std::sin(3.0f * t));
  for (auto [children] : world.query<const engine::Children, engine::With<ConnectingSpinner>>()) {
    for (Entity icon : children.entities) {
      // A child without a `UiImage` is skipped, so the icon may gain its image later than the
      // overlay appears.
      if (auto image = world.get_mut<engine::ui::UiImage>(icon); image && image.read().tint != tint)
        image->tint = tint;
    }
  }
}

// Reacts to changes of the interaction only. Hovering and leaving just recolour the button; a
// press stores the message for the connect panel and asks for the menu, and the disconnect itself
// is left to the clean-up.
void handle_connecting_cancel_button(engine::World& world) {
  for (auto [interaction, background] : world.query<const engine::ui::Interaction, BackgroundColor,
                                                    engine::With<ConnectingCancelButton>,
                                                    engine::Changed<engine::ui::Interaction>>()) {
    switch (interaction.state) {
      case engine::ui::InteractionState::Pressed:
        engine::log::info(kLog, "Connection cancelled by user");
        world.resource_mut<MainMenuInput>()->error_message = "Connection cancelled";
        leave_connecting(world, AppState::MainMenu);
        break;
      case engine::ui::InteractionState::Hovered:
        background.set_if_neq({cancel_hovered()});
        break;
      case engine::ui::InteractionState::None:
        background.set_if_neq({palette::button()});
        break;
    }
  }
}

// The despawns are queued as commands, so the entities are not removed while the queries walk over
// them.
void cleanup_connecting_screen(engine::World& world) {
  for (auto [entity] : world.query<Entity, engine::With<ConnectingScreen>>())
    world.commands().entity(entity).despawn_recursive();
  for (auto [entity] : world.query<Entity, engine::With<ConnectingCamera>>())
    world.commands().entity(entity).despawn_recursive();

  // An empty `requested_state` also compares unequal to `MainMenu`, so the client is ended only
  // after an explicit request for the menu. After a successful join the target is `InGame` and the
  // connection has to survive this call.
  if (world.resource<ConnectionProgress>().requested_state != AppState::MainMenu) return;
  auto client = world.get_resource_mut<quarvel::network::NetworkClient>();
  if (!client || client.read().is_disconnected()) return;
  engine::log::info(kLog, "Disconnecting client (cancelled or failed connection)");
  // When there is a transport the disconnect goes through it, with the client handed over; the
  // client's own `disconnect` is used only without one.
  if (auto transport = world.get_resource_mut<quarvel::network::NetworkTransport>()) {
    transport->disconnect(*client);
  } else {
    client->disconnect();
  }
}

}  // namespace client::ui::main_menu
