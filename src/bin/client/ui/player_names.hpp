#pragma once
// How a player is named on screen (chat lines, the scoreboard): the server's name on one line
// and capped, or "Player {id}" when there is none, so no name can pass for a system line or
// forge one.

#include <cstddef>
#include <string>
#include <string_view>

#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/state.hpp"

namespace client::ui {

using net::kMaxPlayerNameBytes;

std::string player_display_name(std::string_view name, quarvel::protocol::PlayerId id);
// From `ClientState`'s name map; a player not in it is "Player {id}" too.
std::string player_display_name(const ClientState& state, quarvel::protocol::PlayerId id);

}  // namespace client::ui
