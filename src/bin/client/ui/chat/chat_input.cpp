// Opening, typing into and sending from the chat field.

#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/chat/chat.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/field_text.hpp"
#include "src/bin/client/ui/text_input.hpp"
#include "src/network/client_resources.hpp"
#include "src/protocol/channels.hpp"
#include "src/protocol/messages.hpp"

namespace client::ui::chat {
namespace {

using engine::input::KeyCode;
using text_input::TextInputState;

const engine::input::ButtonInput<KeyCode>* keys(const engine::World& world) {
  return world.get_resource<engine::input::ButtonInput<KeyCode>>();
}

void set_cursor_captured(engine::World& world, bool captured) {
  if (auto window = world.get_resource_mut<engine::window::Window>()) {
    window->cursor_visible = !captured;
    window->cursor_grab =
        captured ? engine::window::CursorGrabMode::Locked : engine::window::CursorGrabMode::None;
  }
  world.resource_mut<CursorLocked>()->value = captured;
}

void send_line(engine::World& world, std::string_view typed) {
  // A typed character is taken while the text is below the limit, so the field may hold a few
  // bytes more than may be sent.
  std::string line;
  append_within(line, trim_white_space(typed), ChatState::kMaxSendBytes);
  auto client = world.get_resource_mut<quarvel::network::NetworkClient>();
  if (line.empty() || !client || !client.read().is_connected()) return;
  namespace protocol = quarvel::protocol;
  client.bypass_change_detection().send_message(
      protocol::kReliableChannel,
      protocol::expect_serialized_message(protocol::serialize_message(
          protocol::ClientMessage{protocol::ClientMessage::ChatSend{line}})));
}

void close_chat(engine::World& world, engine::Mut<TextInputState>& field) {
  world.resource_mut<ChatState>()->is_open = false;
  field->text.clear();
  field->focused = false;
  field->select_all = false;
  field->submitted = false;
  set_cursor_captured(world, true);
}

}  // namespace

void handle_chat_toggle(engine::World& world) {
  if (chat_is_open(world) || !world.resource<CursorLocked>().value) return;
  const auto* pressed = keys(world);
  if (!pressed || !pressed->any_just_pressed({KeyCode::KeyT, KeyCode::Slash})) return;
  world.resource_mut<ChatState>()->is_open = true;
  set_cursor_captured(world, false);
}

void sync_chat_input_focus(engine::World& world) {
  const bool open = chat_is_open(world);
  const auto* pressed = keys(world);
  const bool slash = pressed && pressed->just_pressed(KeyCode::Slash);
  for (auto [field] : world.query<TextInputState, engine::With<ChatInputField>>()) {
    if (open && !field.read().focused) {
      // The field system has had this frame's keys already: the key that opened the chat is
      // not typed, and the next frame's keys are the player's.
      field->focused = true;
      field->select_all = false;
      field->text.clear();
      if (slash) field->text.push_back('/');
    } else if (!open && (field.read().focused || field.read().select_all)) {
      field->focused = false;
      field->select_all = false;
    }
  }
}

void handle_chat_input(engine::World& world) {
  if (!chat_is_open(world)) return;
  const auto* pressed = keys(world);
  const bool escape = pressed && pressed->just_pressed(KeyCode::Escape);
  std::vector<engine::Entity> fields;
  for (auto [entity] : world.query<engine::Entity, engine::With<ChatInputField>>())
    fields.push_back(entity);
  for (engine::Entity entity : fields) {
    auto field = world.get_mut<TextInputState>(entity);
    if (!field) continue;
    if (escape) {
      close_chat(world, field);
      // Escape belonged to the chat: the pause menu's key must not free the cursor again.
      world.resource_mut<engine::input::ButtonInput<KeyCode>>()->clear_just_pressed(
          KeyCode::Escape);
      return;
    }
    if (!field.read().submitted) continue;
    send_line(world, field.read().text);
    close_chat(world, field);
  }
}

}  // namespace client::ui::chat
