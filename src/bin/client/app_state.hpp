/*
 * Defines the client's three top-level states and makes them printable, both as plain text and
 * through `fmt`.
 */
#pragma once
// The application state every part of the client gates its systems on.

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

namespace client {

enum class AppState : std::uint8_t { MainMenu, Connecting, InGame };

constexpr std::string_view app_state_name(AppState state) {
  switch (state) {
    case AppState::MainMenu:
      return "MainMenu";
    case AppState::Connecting:
      return "Connecting";
    case AppState::InGame:
      return "InGame";
  }
  // Reached only by a value outside the three enumerators, such as one cast from an integer.
  return "MainMenu";
}

}  // namespace client

template <>
struct fmt::formatter<client::AppState> : fmt::formatter<std::string_view> {
  // Parsing is inherited from the `std::string_view` formatter, so width and alignment work too,
  // as in `{:>12}`.
  auto format(client::AppState state, fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format(client::app_state_name(state), context);
  }
};
