#pragma once
// The chat history and open flag, and the helpers that append lines to it. The chat panel and
// its input are drawn from this record.

#include <deque>
#include <string>

#include "engine/ecs/world.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/net/limits.hpp"

namespace client::ui::chat {

struct ChatMessage {
  std::string sender;  // empty for system lines
  std::string text;
  engine::ui::Color color;
  float timestamp = 0.0f;  // game-clock seconds when first shown; 0 until then
  bool operator==(const ChatMessage&) const = default;
};

// Resource: the latest lines, oldest first, and whether the chat input is open.
struct ChatState {
  static constexpr std::size_t kMaxMessages = 100;
  static constexpr std::size_t kMaxTextBytes = net::kMaxChatLineBytes;  // a longer line is cut
  static constexpr std::size_t kMaxSendBytes = 256;                     // what a player may send
  std::deque<ChatMessage> messages;
  bool is_open = false;
};

// Append a line (the oldest goes once there are more than kMaxMessages), its sender and text
// made single-line and capped. A player's line needs a sender (`player_display_name`): an empty
// one reads as a system line.
void add_chat_message(ChatState& chat, std::string sender, std::string text,
                      engine::ui::Color color);
void add_system_chat_message(ChatState& chat, std::string text, engine::ui::Color color);

// Run condition: the chat input is open.
bool chat_is_open(const engine::World& world);

}  // namespace client::ui::chat
