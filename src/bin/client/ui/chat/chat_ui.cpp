// The chat panel: its tree, the input row and the shown lines.

#include "engine/app/time.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/ui/chat/chat.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/text_input.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::ui::chat {
namespace {

using engine::Entity;
using engine::render::Visibility;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::px;
using engine::ui::UiRect;

constexpr std::size_t kOpenLines = 20;
constexpr std::size_t kClosedLines = 10;
constexpr float kFontSize = 14.0f;
// The panel's 440 less the list's padding (8 + 8), a line's margin (8) and padding (8 + 8).
constexpr float kLineWrapWidth = 400.0f;

Color with_alpha(Color color, float alpha) {
  color.a = alpha;
  return color;
}

// Whether `shown` reads "{sender}: {text}" (or the text alone for a system line), compared
// without building the line.
bool shows(const std::string& shown, const ChatMessage& message) {
  // An empty sender marks a system line, which `line_of` writes without a prefix; the two
  // functions must keep the same format, or `show_line` would rewrite the text on every run.
  if (message.sender.empty()) return shown == message.text;
  const std::string_view view = shown;
  // The size test has to come first: it keeps the substr position within the view and stops a
  // sender and text from matching overlapping bytes. Sender "Ann" with text "hi" needs exactly 3 +
  // 2 + 2 = 7 bytes.
  return view.size() == message.sender.size() + 2 + message.text.size() &&
         view.starts_with(message.sender) && view.substr(message.sender.size(), 2) == ": " &&
         view.ends_with(message.text);
}

std::string line_of(const ChatMessage& message) {
  return message.sender.empty() ? message.text : message.sender + ": " + message.text;
}

// Brings line node `node` to `message` at opacity `alpha`, writing only what differs.
void show_line(engine::World& world, Entity node, const ChatMessage& message, float alpha) {
  // The comparison goes through `read()`, so a line that is merely fading keeps its text untouched
  // while the two colors below change.
  if (auto text = world.get_mut<engine::ui::Text>(node); text && !shows(text.read().value, message))
    text->value = line_of(message);
  if (auto color = world.get_mut<engine::ui::TextColor>(node))
    color.set_if_neq({with_alpha(message.color, alpha)});
  // The backdrop is 0.4 opaque at most and fades in step with the text: at alpha 0.5 it is 0.2.
  if (auto background = world.get_mut<BackgroundColor>(node))
    background.set_if_neq({Color::linear(0, 0, 0, 0.4f * alpha)});
}

// Builds a line node with the text, text color and background that `show_line` later updates in
// place. `ChatMessageText` is what lets `update_chat_messages` find the node again among the
// container's children; without it the line would be spawned anew on each run.
Entity spawn_line(engine::World& world, Entity container, const ChatMessage& message, float alpha) {
  const auto* fonts = world.get_resource<hud::UiFonts>();
  return spawn_child(world.commands(), container,
                     Node{.margin = UiRect::px(8, 0, 0, 0), .padding = UiRect::px(8, 8, 4, 4)},
                     engine::ui::Text{.value = line_of(message),
                                      .font = fonts ? fonts->regular : engine::ui::FontHandle{},
                                      .font_size = kFontSize,
                                      .wrap_width = kLineWrapWidth},
                     engine::ui::TextColor{with_alpha(message.color, alpha)},
                     BackgroundColor{Color::linear(0, 0, 0, 0.4f * alpha)},
                     engine::ui::BorderRadius::all(6), ChatMessageText{});
}

}  // namespace

// For a closed chat, an age of 11 s gives 1 - (11 - 10) / 2 = 0.5, and from 12 s on the result is
// 0. A negative age counts as fresh and gives 1.
float chat_line_alpha(bool open, float age_seconds) {
  if (open || age_seconds < kChatLineShownSeconds) return 1.0f;
  if (age_seconds < kChatLineShownSeconds + kChatLineFadeSeconds)
    return 1.0f - (age_seconds - kChatLineShownSeconds) / kChatLineFadeSeconds;
  return 0.0f;
}

// Anchors the column by its bottom edge, so it grows upwards as lines arrive. The message list is
// spawned before the input row, which places it above.
void spawn_chat_ui(engine::Commands& commands, const hud::UiFonts& fonts) {
  const Entity root = commands
                          .spawn(Node{.position_type = engine::ui::PositionType::Absolute,
                                      .flex_direction = engine::ui::FlexDirection::Column,
                                      .row_gap = 4,
                                      .width = px(440),
                                      .left = px(16),
                                      .bottom = px(16)},
                                 ChatRoot{})
                          .id();
  // Lines that do not fit give way at the top: the newest stay in view.
  spawn_child(commands, root,
              Node{.flex_direction = engine::ui::FlexDirection::Column,
                   .justify_content = engine::ui::JustifyContent::End,
                   .row_gap = 3,
                   .padding = UiRect::all(px(8)),
                   .max_height = px(280),
                   .overflow = engine::ui::Overflow::clip()},
              ChatMessagesContainer{});
  // This one entity carries both input markers: `update_chat_input_visibility` finds it as the
  // container, `update_chat_input_text` and the input handlers as the field. It starts hidden,
  // matching a closed chat.
  const Entity input = spawn_child(
      commands, root,
      Node{.align_items = engine::ui::AlignItems::Center,
           .padding = UiRect::px(14, 14, 0, 0),
           .width = engine::ui::percent(100),
           .height = px(36)},
      BackgroundColor{Color::srgba(0.11f, 0.11f, 0.118f, 0.9f)}, engine::ui::BorderRadius::all(8),
      Visibility::Hidden, text_input::TextInput{ChatState::kMaxSendBytes},
      text_input::TextInputState{}, ChatInputContainer{}, ChatInputField{});
  spawn_text(commands, input, Node{}, "", fonts.regular, kFontSize, Color::white(),
             BackgroundColor{Color::transparent()}, ChatInputText{});
}

void update_chat_input_visibility(engine::World& world) {
  const bool open = chat_is_open(world);
  for (auto [visibility] : world.query<Visibility, engine::With<ChatInputContainer>>())
    visibility.set_if_neq(open ? Visibility::Inherited : Visibility::Hidden);
}

void update_chat_input_text(engine::World& world) {
  // A closed chat leaves the text node with whatever it last showed; the row is hidden then, and
  // the next run with the chat open brings it up to date.
  if (!chat_is_open(world)) return;
  auto field =
      world.query<const text_input::TextInputState, engine::With<ChatInputField>>().single();
  if (!field) return;
  const text_input::TextInputState& state = std::get<0>(*field);
  // The string is kept between runs, so its storage can be reused while the player types.
  std::string& shown = world.local<std::string>();
  Color text_color, background;
  text_input::format_text_input_display(state, shown, text_color, background);
  for (auto [text, color, back] : world.query<engine::ui::Text, engine::ui::TextColor,
                                              BackgroundColor, engine::With<ChatInputText>>()) {
    if (text.read().value != shown) text->value = shown;
    color.set_if_neq({text_color});
    back.set_if_neq({background});
  }
}

// Picks the lines to show, then pairs them by position with the existing line nodes. A node
// therefore belongs to a place in the list, not to a message: when a new line pushes out the
// oldest of ten, each node takes over the text of the next message and none is spawned.
void update_chat_messages(engine::World& world) {
  auto found = world.query<Entity, engine::With<ChatMessagesContainer>>().single();
  if (!found) return;
  const Entity container = std::get<0>(*found);
  const ChatState& chat = world.resource<ChatState>();
  const float now = static_cast<float>(world.resource<engine::Time>().elapsed_seconds());

  // The lines to show, oldest first.
  auto& wanted = world.local<std::vector<std::pair<const ChatMessage*, float>>>();
  // The pointers refer into `chat.messages` and hold only while that deque is unchanged, as it is
  // during this function. Those left from the previous run may dangle by now, so they are dropped
  // before anything reads them.
  wanted.clear();
  // Capping at the history's size keeps the loop's start from wrapping below zero. With 25
  // messages and the chat closed, n is 10 and i runs from 15 to 24. The fade test comes after this
  // cut, so faded lines among those ten are not replaced by older ones.
  const std::size_t n = std::min(chat.messages.size(), chat.is_open ? kOpenLines : kClosedLines);
  for (std::size_t i = chat.messages.size() - n; i < chat.messages.size(); ++i) {
    const ChatMessage& message = chat.messages[i];
    // A line not yet stamped has timestamp 0 and so counts as old as the game clock: past 12 s it
    // stays out of a closed chat until `receive_chat_messages` has stamped it.
    const float alpha = chat_line_alpha(chat.is_open, now - message.timestamp);
    if (alpha > 0.0f) wanted.emplace_back(&message, alpha);
  }

  // The container's line nodes are kept and brought up to date; only a change in the number of
  // lines spawns or despawns one.
  auto& nodes = world.local<std::vector<Entity>>();
  nodes.clear();
  if (const auto* children = world.get<engine::Children>(container))
    for (Entity child : *children)
      if (world.has<ChatMessageText>(child)) nodes.push_back(child);
  // With three nodes and four wanted lines, nodes 0 to 2 are updated and the fourth line is
  // spawned.
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (i < nodes.size()) {
      show_line(world, nodes[i], *wanted[i].first, wanted[i].second);
    } else {
      spawn_line(world, container, *wanted[i].first, wanted[i].second);
    }
  }
  // Surplus nodes go from the end, which loses no line: the nodes before them have just been given
  // all the wanted messages. With five nodes and three lines, nodes 3 and 4 are despawned.
  for (std::size_t i = wanted.size(); i < nodes.size(); ++i)
    world.commands().entity(nodes[i]).despawn_recursive();
}

void receive_chat_messages(engine::World& world) {
  const float now = static_cast<float>(world.resource<engine::Time>().elapsed_seconds());
  const ChatState& chat = world.resource<ChatState>();
  // Written only when a line is new: an unchanged chat is no change.
  if (std::none_of(chat.messages.begin(), chat.messages.end(),
                   [](const ChatMessage& m) { return m.timestamp == 0.0f; }))
    return;
  // Several lines may be new at once, and all get the same time. Lines already stamped keep
  // theirs, or each arrival would restart the fade of the whole history. At clock 0 the stamp
  // changes nothing, and a later run sets it.
  for (ChatMessage& message : world.resource_mut<ChatState>()->messages)
    if (message.timestamp == 0.0f) message.timestamp = now;
}

}  // namespace client::ui::chat
