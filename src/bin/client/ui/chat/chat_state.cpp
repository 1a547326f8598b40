#include "src/bin/client/ui/chat/chat_state.hpp"

namespace client::ui::chat {

void add_chat_message(ChatState& chat, std::string sender, std::string text,
                      engine::ui::Color color) {
  chat.messages.push_back(ChatMessage{std::move(sender), std::move(text), color, 0.0f});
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
