/*
 * Builds the connect panel as one tree of UI nodes, queued through the world's commands. The root
 * is a hidden column, and its children are spawned in the order they appear from top to bottom.
 * Two templates make the repeated parts, a labelled field and a button, and each puts a marker
 * type on the node it builds. Those markers are the link to the rest of the menu: the display and
 * button systems find their nodes by marker, so nothing here keeps entity ids beyond the returned
 * root.
 */
#include "src/bin/client/ui/main_menu/connect_panel.hpp"

#include <string>

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/audio/ui_sound_markers.hpp"
#include "src/bin/client/ui/main_menu/server_browser.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::ui::main_menu {
namespace {

using engine::Entity;
using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::BorderRadius;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::UiRect;

// A labelled field: the label above a box that holds one line of text. The box has the 2 px
// border of the panel's buttons, so its focus colour shows.
template <class Marker>
void spawn_field(engine::Commands& commands, Entity panel, const char* label,
                 const hud::UiFonts& fonts) {
  // Label and box share a column of their own, so they sit 6 px apart while the panel's 16 px gap
  // separates one field from the next.
  Entity group = spawn_child(commands, panel,
                             Node{.flex_direction = engine::ui::FlexDirection::Column,
                                  .row_gap = 6,
                                  .width = percent(100)});
  spawn_text(commands, group, Node{.margin = UiRect::px(4, 0, 0, 0)}, label, fonts.medium, 13,
             palette::muted_text());
  // `Marker` goes on the box, not on the text inside it. The display code looks for exactly one
  // entity with the marker, colours its border and then searches its children for the text node,
  // so a second box with the same marker would leave both without updates.
  Entity box =
      spawn_child(commands, group,
                  Node{.align_items = engine::ui::AlignItems::Center,
                       .padding = UiRect::px(14, 14, 0, 0),
                       .border = UiRect::all(px(2)),
                       .width = percent(100),
                       .height = px(44)},
                  BackgroundColor{palette::field()}, BorderColor::all(palette::field_border()),
                  BorderRadius::all(10), engine::ui::Button{}, engine::ui::Interaction{}, Marker{});
  // Starts empty and is filled by `update_input_fields`. The transparent background has to be
  // present from the start: the selection highlight is drawn by changing an existing
  // `BackgroundColor`, and a node without one is passed over.
  spawn_text(commands, box, Node{}, "", fonts.regular, 17, Color::white(),
             BackgroundColor{Color::transparent()}, InputFieldText{});
}

// The border is transparent but already 2 px wide, so showing focus only changes its colour and
// the button keeps its size.
template <class Marker>
void spawn_button(engine::Commands& commands, Entity panel, const char* label, Color background,
                  float top_margin, const hud::UiFonts& fonts) {
  Entity button = spawn_child(commands, panel,
                              Node{.justify_content = engine::ui::JustifyContent::Center,
                                   .align_items = engine::ui::AlignItems::Center,
                                   .margin = UiRect::px(0, 0, top_margin, 0),
                                   .border = UiRect::all(px(2)),
                                   .width = percent(100),
                                   .height = px(50)},
                              BackgroundColor{background}, BorderRadius::all(12),
                              BorderColor::all(Color::transparent()), engine::ui::Button{},
                              engine::ui::Interaction{}, Marker{}, audio::UiClickSound{},
                              audio::UiHoverSound{});
  spawn_text(commands, button, Node{}, label, fonts.medium, 17, Color::white());
}

}  // namespace

Entity spawn_connect_panel(engine::World& world, Entity parent, const hud::UiFonts& fonts) {
  engine::Commands& commands = world.commands();
  Entity panel = spawn_child(commands, parent,
                             Node{.position_type = engine::ui::PositionType::Absolute,
                                  .flex_direction = engine::ui::FlexDirection::Column,
                                  .align_items = engine::ui::AlignItems::Center,
                                  .row_gap = 16,
                                  .padding = UiRect::all(px(32)),
                                  .width = px(420)},
                             BackgroundColor{palette::panel()}, BorderRadius::all(16),
                             engine::render::Visibility::Hidden, ConnectPanelContainer{});
  spawn_text(commands, panel, bottom_margin(2), "Quarvel", fonts.bold, 34, Color::white());
  spawn_text(commands, panel, bottom_margin(4), "unknown", fonts.regular, 11,
             palette::muted_text());
  spawn_text(commands, panel, bottom_margin(8), "Select a server or enter an address",
             fonts.regular, 13, palette::muted_text());
  spawn_server_browser(commands, panel, fonts);
  spawn_field<UsernameInput>(commands, panel, "Username", fonts);
  spawn_field<ServerAddressInput>(commands, panel, "Server Address", fonts);
  // The minimum height holds the line's place while there is no error, so a one-line message does
  // not push the buttons down when it appears.
  spawn_text(commands, panel, Node{.min_height = px(18)}, "", fonts.regular, 13,
             palette::error_text(), ErrorMessageText{});
  // The accent background is also the colour `handle_connect_button` restores when the pointer
  // leaves, so the two must stay the same.
  spawn_button<ConnectButton>(commands, panel, "Connect", palette::accent(), 8, fonts);
  spawn_button<MainMenuSettingsButton>(commands, panel, "Settings", palette::button(), 0, fonts);
  return panel;
}

}  // namespace client::ui::main_menu
