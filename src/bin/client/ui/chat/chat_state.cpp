#include "src/bin/client/ui/chat/chat_state.hpp"

#include "src/bin/client/ui/field_text.hpp"
#include "src/bin/client/ui/player_names.hpp"

namespace client::ui::chat {

void add_chat_message(ChatState& chat, std::string sender, std::string text,
                      engine::ui::Color color) {
  // Names and texts come from other players and server scripts: a line break, a control
  // character or a bidirectional override in them would draw a line of someone else's.
  chat.messages.push_back(ChatMessage{single_line_text(sender, kMaxPlayerNameBytes),
                                      single_line_text(text, ChatState::kMaxTextBytes), color,
                                      0.0f});
  if (chat.messages.size() > ChatState::kMaxMessages) chat.messages.pop_front();
}

void add_system_chat_message(ChatState& chat, std::string text, engine::ui::Color color) {
  add_chat_message(chat, {}, std::move(text), color);
}

bool chat_is_open(const engine::World& world) {
  const ChatState* chat = world.get_resource<ChatState>();
  return chat && chat->is_open;
}

}  // namespace client::ui::chat
