#pragma once
// The in-game chat: the latest lines in the bottom-left corner, fading out while the chat is
// closed, and a one-line field opened with T or Slash, sent with Enter, closed with Escape.
// While it is open the cursor is free and gameplay input waits (`chat_is_open`).

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::ui::chat {

struct ChatRoot {};
struct ChatMessagesContainer {};
struct ChatMessageText {};
struct ChatInputContainer {};
struct ChatInputField {};  // the input row, which holds the field's state
struct ChatInputText {};

// Seconds a line stays fully shown with the chat closed, and over which it then fades out.
inline constexpr float kChatLineShownSeconds = 10.0f;
inline constexpr float kChatLineFadeSeconds = 2.0f;

void spawn_chat_ui(engine::Commands& commands, const hud::UiFonts& fonts);

// T or Slash with the cursor captured opens the chat and frees the cursor.
void handle_chat_toggle(engine::World& world);
// Focuses the field of an opened chat (empty, or "/" when Slash opened it); unfocuses it closed.
void sync_chat_input_focus(engine::World& world);
// Escape closes (the key goes no further); Enter sends the trimmed line and closes.
void handle_chat_input(engine::World& world);
void update_chat_input_visibility(engine::World& world);
void update_chat_input_text(engine::World& world);
// The last 20 lines while open, else the last 10 that have not faded out; line nodes are kept
// and only changed where a line changed.
void update_chat_messages(engine::World& world);
// Stamps new lines with the game clock.
void receive_chat_messages(engine::World& world);

// A line's opacity: full while open or younger than the shown time, then fading to nothing.
float chat_line_alpha(bool open, float age_seconds);

}  // namespace client::ui::chat
