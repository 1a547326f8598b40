#pragma once
// The connect panel's resources: the two fields with the connect request, the panel's own
// keyboard focus, and the select-all flags. They live for the whole run, so the fields and the
// focus survive a game.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/net/address.hpp"

namespace client::ui::main_menu {

// The socket address one accepted validation found for `text`.
struct ResolvedServerAddress {
  std::string text;
  engine::net::Address address;
};

struct MainMenuInput {
  std::string username;
  std::string server_address;  // exactly as typed, never trimmed
  std::optional<std::string> error_message;
  // A one-frame handshake: raised by the panel, consumed by the connection request.
  bool connect_requested = false;
  // What the validation that raised the request resolved, so the request does not ask the
  // resolver a second time for the same press.
  std::optional<ResolvedServerAddress> resolved;
};

enum class FocusedInput : std::uint8_t { None, Username, ServerAddress, Connect, Settings };

// Whole-text selection of each field (there is no partial selection and no caret position).
struct TextSelection {
  bool username_selected = false;
  bool server_address_selected = false;
  bool operator==(const TextSelection&) const = default;
};

}  // namespace client::ui::main_menu
