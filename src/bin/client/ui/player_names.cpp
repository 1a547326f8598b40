/*
 * Cleans a player's name for display and falls back to the id when nothing is left; the overload
 * taking the state only looks the name up first.
 */
#include "src/bin/client/ui/player_names.hpp"

#include <fmt/format.h>

#include "src/bin/client/ui/field_text.hpp"

namespace client::ui {

std::string player_display_name(std::string_view name, quarvel::protocol::PlayerId id) {
  std::string shown = single_line_text(trim_white_space(name), kMaxPlayerNameBytes);
  // Emptiness is tested after cleaning, so a name of spaces with id 7 becomes "Player 7".
  return shown.empty() ? fmt::format("Player {}", id.value) : shown;
}

std::string player_display_name(const ClientState& state, quarvel::protocol::PlayerId id) {
  auto found = state.player_names.find(id);
  return player_display_name(found != state.player_names.end() ? found->second : "", id);
}

}  // namespace client::ui
