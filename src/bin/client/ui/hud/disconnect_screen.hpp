#pragma once
// The screen shown when the connection is lost during a game: "Disconnected" and one button back
// to the main menu, which keyboard navigation reaches through the group "disconnect".

#include <string_view>

#include "engine/ecs/world.hpp"

namespace client::ui::hud {

struct DisconnectScreen {};
struct DisconnectBackToMenuButton {};

inline constexpr std::string_view kDisconnectGroup = "disconnect";

// Resource, replaced on entering each game: the server has welcomed this game's player. A lost
// connection before that is the connecting screen's business, not this one's.
struct GameWelcomed {
  bool value = false;
};

// On entering the game: the hidden overlay, and `GameWelcomed` reset.
void spawn_disconnect_screen(engine::World& world);
// Shown once the client is gone (or disconnected) after this game's welcome, until the game is
// left; hidden while a state change is pending.
void update_disconnect_screen_visibility(engine::World& world);
void handle_disconnect_back_to_menu(engine::World& world);

}  // namespace client::ui::hud
