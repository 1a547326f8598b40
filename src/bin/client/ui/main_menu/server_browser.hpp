#pragma once
// The connect panel's upper section: the "Servers" header with a refresh button, and one row
// per listed server (name, players, ping coloured by quality). A click on a row puts its
// address into the address field.

#include <cstddef>

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::ui::main_menu {

struct ServerListContainer {};
// The box that holds the rows.
struct ServerListContent {};
// Each holds the index of the server list entry it shows.
struct ServerListRow {
  std::size_t index = 0;
};
struct ServerNameText {
  std::size_t index = 0;
};
struct ServerPlayersText {
  std::size_t index = 0;
};
struct ServerPingText {
  std::size_t index = 0;
};
struct RefreshServersButton {};

// Builds the section, with rows for the three built-in servers, as the last child of `panel`.
void spawn_server_browser(engine::Commands& commands, engine::Entity panel,
                          const hud::UiFonts& fonts);

// In a frame in which the list changed: as many rows as entries.
void sync_server_list_rows(engine::World& world);
// Every frame: each row's texts, ping colour and selection highlight.
void update_server_list_ui(engine::World& world);
void handle_server_list_clicks(engine::World& world);
void handle_refresh_button(engine::World& world);

}  // namespace client::ui::main_menu
