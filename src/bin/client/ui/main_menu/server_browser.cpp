/*
 * Builds the server list inside the connect panel and keeps it matched to net::ServerListState,
 * which is the source for what the rows show. Rows and their text parts carry an index into the
 * state's servers, and that index is the only link between them. One system adjusts the number of
 * rows, another fills in text and colours, and the click system writes the selection and the typed
 * address back. Indices are checked against the list before use, because rows and entries can
 * differ in number until the rows have been synced.
 */
#include "src/bin/client/ui/main_menu/server_browser.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/app/task_pool.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/audio/ui_sound_markers.hpp"
#include "src/bin/client/net/server_list.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::ui::main_menu {
namespace {

using engine::Entity;
using engine::ui::AlignItems;
using engine::ui::BackgroundColor;
using engine::ui::BorderRadius;
using engine::ui::Color;
using engine::ui::FlexDirection;
using engine::ui::Interaction;
using engine::ui::InteractionState;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::UiRect;

Color good_ping() {
  return Color::srgb(0.188f, 0.82f, 0.345f);
}
Color fair_ping() {
  return Color::srgb(1.0f, 0.8f, 0.0f);
}

// The row and its three texts get the same index, so each can be updated by its own query without
// walking the hierarchy. The texts are placeholders until an entry with that index exists.
void spawn_row(engine::Commands& commands, Entity list, std::size_t index,
               engine::ui::FontHandle font) {
  const Entity row = spawn_child(commands, list,
                                 Node{.align_items = AlignItems::Center,
                                      .column_gap = 8,
                                      .padding = UiRect::px(8, 8, 0, 0),
                                      .width = percent(100),
                                      .height = px(36)},
                                 BackgroundColor{Color::transparent()}, BorderRadius::all(6),
                                 engine::ui::Button{}, Interaction{}, ServerListRow{index});
  // The name takes the space left by the fixed-width player and ping columns, which keeps those
  // columns aligned from row to row.
  spawn_text(commands, row, Node{.flex_grow = 1}, "Loading...", font, 13, Color::white(),
             ServerNameText{index});
  spawn_text(commands, row, Node{.width = px(40)}, "-/-", font, 13, palette::muted_text(),
             ServerPlayersText{index});
  spawn_text(commands, row, Node{.width = px(45)}, "-", font, 13, palette::muted_text(),
             ServerPingText{index});
}

struct PingDisplay {
  std::string text;
  Color color;
};

// Picks text and colour together, testing from the most to the least informative case. A known
// ping wins even while another reply is awaited, so the number does not flicker to dots during a
// refresh.
PingDisplay ping_display(const net::ServerEntry& entry) {
  if (entry.ping_ms) {
    // The limits are exclusive: 49 ms is good, 50 and 99 ms are fair, 100 ms takes the error
    // colour.
    const std::uint32_t ms = *entry.ping_ms;
    return {fmt::format("{}ms", ms), ms < 50    ? good_ping()
                                     : ms < 100 ? fair_ping()
                                                : palette::error_text()};
  }
  // While waiting without a ping, the dots take the error colour if the entry already has a status
  // and the muted colour if it has none.
  if (entry.awaiting_reply)
    return {"...", entry.status ? palette::error_text() : palette::muted_text()};
  // Neither a ping, a pending reply nor a status: a dash. With a status but no ping, the cross
  // below is shown.
  if (!entry.status) return {"-", palette::muted_text()};
  return {"\u2717", palette::error_text()};
}

// Reads before writing, so equal text does not mark the component changed.
void set_text(engine::Mut<engine::ui::Text> text, const std::string& value) {
  if (text.read().value != value) text->value = value;
}

}  // namespace

void spawn_server_browser(engine::Commands& commands, Entity panel, const hud::UiFonts& fonts) {
  const Entity section = spawn_child(commands, panel,
                                     Node{.flex_direction = FlexDirection::Column,
                                          .row_gap = 4,
                                          .margin = UiRect::px(0, 0, 0, 16),
                                          .width = percent(100)},
                                     ServerListContainer{});
  const Entity header = spawn_child(commands, section,
                                    Node{.justify_content = JustifyContent::SpaceBetween,
                                         .align_items = AlignItems::Center,
                                         .margin = UiRect::px(0, 0, 0, 4),
                                         .width = percent(100)});
  spawn_text(commands, header, Node{.margin = UiRect::px(4, 0, 0, 0)}, "Servers", fonts.medium, 13,
             palette::muted_text());
  const Entity refresh = spawn_child(commands, header,
                                     Node{.justify_content = JustifyContent::Center,
                                          .align_items = AlignItems::Center,
                                          .width = px(28),
                                          .height = px(28)},
                                     BackgroundColor{palette::button()}, BorderRadius::all(6),
                                     engine::ui::Button{}, Interaction{}, RefreshServersButton{},
                                     audio::UiClickSound{}, audio::UiHoverSound{});
  spawn_text(commands, refresh, Node{}, "\u21BB", fonts.medium, 16, Color::white());
  // The box has a fixed height and clips vertically, so extra rows are cut off instead of making
  // the panel taller.
  const Entity list =
      spawn_child(commands, section,
                  Node{.flex_direction = FlexDirection::Column,
                       .row_gap = 4,
                       .padding = UiRect::all(px(4)),
                       .width = percent(100),
                       .height = px(120),
                       .overflow = engine::ui::Overflow::clip_y()},
                  BackgroundColor{palette::field()}, BorderRadius::all(8), ServerListContent{});
  // Three placeholder rows fill the box before the first sync, which then adds or removes rows to
  // match the entries.
  for (std::size_t i = 0; i < 3; ++i) spawn_row(commands, list, i, fonts.regular);
}

void sync_server_list_rows(engine::World& world) {
  const auto* state = world.get_resource<net::ServerListState>();
  // Row count depends on the state alone, so nothing is done while the state is unchanged.
  if (!state || !world.is_resource_changed<net::ServerListState>()) return;
  // Without exactly one list box there is no clear parent for new rows, so the sync is given up
  // for this call.
  auto box = world.query<Entity, engine::With<ServerListContent>>().single();
  if (!box) return;
  const Entity content = std::get<0>(*box);
  // Gathers the existing rows before spawning or removing any, so the query is finished by then.
  std::vector<std::pair<std::size_t, Entity>> rows;
  for (auto [entity, row] : world.query<Entity, const ServerListRow>())
    rows.emplace_back(row.index, entity);
  const std::size_t entries = state->servers.size();
  const auto* fonts = world.get_resource<hud::UiFonts>();
  engine::Commands& commands = world.commands();
  // Uses the row count as the next free index, which relies on the rows being numbered from 0
  // without gaps. With 3 rows and 5 entries, rows 3 and 4 are added.
  for (std::size_t i = rows.size(); i < entries; ++i)
    spawn_row(commands, content, i, fonts ? fonts->regular : engine::ui::FontHandle{});
  // Removes from the high end, so the remaining indices stay contiguous: with 3 rows and 2 entries
  // only row 2 goes. The recursive despawn takes its texts along.
  for (const auto& [index, entity] : rows)
    if (index >= entries) commands.entity(entity).despawn_recursive();
}

// Runs over the whole list on each call and relies on compare-before-write to leave unchanged
// components untouched. A part whose index has no entry is skipped and keeps its last look.
void update_server_list_ui(engine::World& world) {
  const auto* state = world.get_resource<net::ServerListState>();
  if (!state) return;
  const std::vector<net::ServerEntry>& servers = state->servers;
  for (auto [text, name] : world.query<engine::ui::Text, const ServerNameText>()) {
    if (name.index >= servers.size()) continue;
    const net::ServerEntry& entry = servers[name.index];
    // Until the server's info is known, its address stands in for the name.
    set_text(text, entry.info ? entry.info->name : entry.address);
  }
  for (auto [text, players] : world.query<engine::ui::Text, const ServerPlayersText>()) {
    if (players.index >= servers.size()) continue;
    const net::ServerEntry& entry = servers[players.index];
    set_text(text, entry.info
                       ? fmt::format("{}/{}", entry.info->player_count, entry.info->max_players)
                       : "-/-");
  }
  for (auto [text, color, ping] :
       world.query<engine::ui::Text, engine::ui::TextColor, const ServerPingText>()) {
    if (ping.index >= servers.size()) continue;
    const PingDisplay display = ping_display(servers[ping.index]);
    set_text(text, display.text);
    color.set_if_neq({display.color});
  }
  // The accent colour at 0.3 opacity marks the selected row; the other rows go back to
  // transparent, which also clears an earlier selection.
  Color selected = palette::accent();
  selected.a = 0.3f;
  for (auto [background, row] : world.query<BackgroundColor, const ServerListRow>()) {
    if (row.index >= servers.size()) continue;
    background.set_if_neq({state->selected_server == row.index ? selected : Color::transparent()});
  }
}

void handle_server_list_clicks(engine::World& world) {
  // Collects the pressed rows first, so the list state is fetched for writing, and thereby
  // possibly marked changed, only when there was a click.
  std::vector<std::size_t> pressed;
  for (auto [interaction, row] :
       world.query<const Interaction, const ServerListRow, engine::Changed<Interaction>>()) {
    if (interaction.state == InteractionState::Pressed) pressed.push_back(row.index);
  }
  if (pressed.empty()) return;
  auto state = world.get_resource_mut<net::ServerListState>();
  if (!state) return;
  for (std::size_t index : pressed) {
    // Marked changed even for a row without entry, so the next sync fixes the rows.
    state.set_changed();
    // The change was already marked above, so this access goes around the detection.
    net::ServerListState& list = state.bypass_change_detection();
    // A placeholder row has no entry to select, so a click on it leaves the selection and the
    // typed address as they were.
    if (index >= list.servers.size()) continue;
    list.selected_server = index;
    // Copies the address into the menu's input, replacing what was typed there. If several rows
    // were pressed at once, the last one handled wins.
    world.resource_mut<MainMenuInput>()->server_address = list.servers[index].address;
  }
}

// Reacts only to a changed interaction, so the queries go out on the press and not on each frame
// the button is held.
void handle_refresh_button(engine::World& world) {
  for (auto [interaction, background] :
       world.query<const Interaction, BackgroundColor, engine::With<RefreshServersButton>,
                   engine::Changed<Interaction>>()) {
    switch (interaction.state) {
      case InteractionState::Hovered:
        background.set_if_neq({palette::button_hovered()});
        break;
      case InteractionState::None:
        background.set_if_neq({palette::button()});
        break;
      case InteractionState::Pressed:
        engine::log::info("client::ui::main_menu", "Refreshing server list");
        // The queries are handed the I/O task pool. If the list state is missing, nothing is sent,
        // but the button still shows its pressed colour.
        if (auto state = world.get_resource_mut<net::ServerListState>())
          net::send_server_queries(*state, *world.resource<engine::TaskPools>().io);
        background.set_if_neq({palette::button_pressed()});
        break;
    }
  }
}

}  // namespace client::ui::main_menu
