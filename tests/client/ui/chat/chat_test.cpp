// The chat in the running client: opening it, typing and sending to the scripted server,
// closing it, and how its lines show and fade.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/chat/chat.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/text_input.hpp"
#include "src/protocol/client_message.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using client::AppState;
using engine::input::KeyCode;
using engine::ui::Color;
using namespace client::ui::chat;
namespace protocol = quarvel::protocol;

// Gives write access to the live resource, so tests can add messages or set is_open directly,
// without going through the keyboard.
ChatState& chat(test::ClientDriver& driver) {
  return *driver.world().resource_mut<ChatState>();
}

// Looks the entity up on each call and expects exactly one input field to exist.
const client::ui::text_input::TextInputState& field(test::ClientDriver& driver) {
  return *driver.world().get<client::ui::text_input::TextInputState>(
      driver.single<ChatInputField>());
}

// The frame lets the systems see the captured cursor before the next key arrives; the chat opens
// only in that state.
void capture_cursor(test::ClientDriver& driver) {
  driver.world().resource_mut<client::CursorLocked>()->value = true;
  driver.frame();
}

// `key` goes down while its character arrives as typed text, as a keyboard delivers both.
void press_typing(test::ClientDriver& driver, KeyCode key, std::string typed) {
  // Queued before the key, so that both reach the chat in the frame that press runs. This is how
  // the tests catch the "t" that opens the chat ending up in its text.
  driver.world().write_message(engine::input::TextInput{std::move(typed)});
  driver.press(key);
}

// Whether Escape was still seen going down by a system after the chat's.
struct EscapeSeen {
  bool value = false;
};
// Overwrites the flag on each run, so it tells only about the latest frame.
void watch_escape(engine::World& world) {
  const auto& keys = world.resource<engine::input::ButtonInput<KeyCode>>();
  world.resource_mut<EscapeSeen>()->value = keys.just_pressed(KeyCode::Escape);
}

// The shown lines, top to bottom: text, text alpha and background alpha.
struct Shown {
  std::string text;
  float alpha, background_alpha;
};
std::vector<Shown> shown_lines(test::ClientDriver& driver) {
  std::vector<Shown> lines;
  const auto* children =
      driver.world().get<engine::Children>(driver.single<ChatMessagesContainer>());
  // A container without a list of children shows no lines, which is a normal result here and not
  // an error.
  if (!children) return lines;
  for (engine::Entity line : *children)
    lines.push_back({driver.world().get<engine::ui::Text>(line)->value,
                     driver.world().get<engine::ui::TextColor>(line)->color.a,
                     driver.world().get<engine::ui::BackgroundColor>(line)->color.a});
  return lines;
}

// The 101st message pushes out "1", so the list runs from "2" to "101".
TEST(ChatHistory, KeepsTheNewestHundredInOrder) {
  ChatState state;
  for (int i = 1; i <= 101; ++i) add_system_chat_message(state, std::to_string(i), Color::white());
  ASSERT_EQ(state.messages.size(), 100u);
  EXPECT_EQ(state.messages.front().text, "2");
  EXPECT_EQ(state.messages.back().text, "101");
}

TEST(ChatInput, OpensWithTOrSlashOnlyWhileTheCursorIsCaptured) {
  struct Case {
    KeyCode key;
    const char* typed;
    bool captured, opens;
    std::string text;
  };
  // The slash that opens the chat stays as the start of a command line, while the T is dropped.
  // The third case repeats T with a free cursor and must do nothing.
  const Case cases[] = {
      {KeyCode::KeyT, "t", true, true, ""},
      {KeyCode::Slash, "/", true, true, "/"},
      {KeyCode::KeyT, "t", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new client for each case, so an open chat or typed text cannot carry over into the next.
    test::ClientDriver driver;
    driver.go_to(AppState::InGame);
    if (c.captured) capture_cursor(driver);
    press_typing(driver, c.key, c.typed);
    EXPECT_EQ(chat(driver).is_open, c.opens);
    if (!c.opens) continue;
    // Opening hands the cursor back: it is released, made visible, and the field takes the
    // keyboard.
    EXPECT_FALSE(driver.world().resource<client::CursorLocked>().value);
    EXPECT_TRUE(driver.world().resource<engine::window::Window>().cursor_visible);
    EXPECT_TRUE(field(driver).focused);
    EXPECT_EQ(field(driver).text, c.text);
    EXPECT_EQ(*driver.world().get<engine::render::Visibility>(driver.single<ChatInputContainer>()),
              engine::render::Visibility::Inherited);
    // Once open, T is typed like any key; the row shows the text with a caret.
    press_typing(driver, KeyCode::KeyT, "t");
    EXPECT_EQ(field(driver).text, c.text + "t");
    // The field's state changes at once, but the text on screen is checked one frame later, when
    // the row has been rebuilt from it.
    driver.frame();
    EXPECT_EQ(driver.world().get<engine::ui::Text>(driver.single<ChatInputText>())->value,
              c.text + "t|");
  }
}

TEST(ChatInput, EscapeClosesDiscardingTheTextAndGoesNoFurther) {
  test::ClientDriver driver;
  // The resource has to exist before the system first runs, since watch_escape writes through it
  // unconditionally.
  driver.app().init_resource<EscapeSeen>();
  driver.app().add_systems(engine::Update, engine::system<watch_escape>());
  driver.go_to(AppState::InGame);
  capture_cursor(driver);
  press_typing(driver, KeyCode::KeyT, "t");
  driver.type("draft");
  driver.press(KeyCode::Escape);
  EXPECT_FALSE(chat(driver).is_open);
  EXPECT_TRUE(driver.world().resource<client::CursorLocked>().value);
  EXPECT_FALSE(driver.world().resource<engine::window::Window>().cursor_visible);
  // The chat must use up the key press, or a later system would react to the same Escape.
  EXPECT_FALSE(driver.world().resource<EscapeSeen>().value);
  // Opening again is the test for the discarded text: "draft" must not come back.
  press_typing(driver, KeyCode::KeyT, "t");
  EXPECT_EQ(field(driver).text, "");
}

TEST(ChatInput, EnterSendsTheTrimmedLineCutToTheLimitAndBlankLinesNotAtAll) {
  test::GameDriver game("0 welcome\n");
  game.join("Tester");
  test::ClientDriver& driver = game.client;
  // Collects the chat lines from all that the server has received so far, in order, and passes
  // over other messages.
  auto sent = [&] {
    std::vector<std::string> lines;
    for (const auto& received : game.server.transport().received())
      if (received.message)
        if (const auto* line =
                std::get_if<protocol::ClientMessage::ChatSend>(&received.message->value))
          lines.push_back(line->text);
    return lines;
  };
  // One full round of opening, typing and sending. Enter must close the chat and capture the
  // cursor again even if nothing is sent, as with the blank line.
  auto say = [&](const std::string& typed) {
    capture_cursor(driver);
    press_typing(driver, KeyCode::KeyT, "t");
    driver.type(typed);
    driver.press(KeyCode::Enter);
    EXPECT_FALSE(chat(driver).is_open);
    EXPECT_TRUE(driver.world().resource<client::CursorLocked>().value);
    // Gives the line time to reach the server and the broadcast time to come back.
    driver.frames(5);
  };
  say("  hello there \t");
  say("   ");
  // The field takes a character while it is under 256 bytes, so it holds 258 here; what is
  // sent stops at the last whole character within 256.
  // Appended, not `+`: with precompiled headers g++ 12 wrongly warns about the temporary's bounds.
  say(std::string(255, 'a').append("\xE2\x82\xAC"));
  // Three lines were entered and two arrived: the one made of spaces was dropped.
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[0], "hello there");
  // A cut at 256 bytes would keep one byte of the three-byte character, so the character goes as a
  // whole and 255 bytes remain.
  EXPECT_EQ(sent()[1], std::string(255, 'a'));
  // The server's broadcast comes back as a line of ours.
  ASSERT_FALSE(chat(driver).messages.empty());
  EXPECT_EQ(chat(driver).messages.front().sender, "Tester");
  EXPECT_EQ(chat(driver).messages.front().text, "hello there");
}

TEST(ChatLines, FadeOutTenSecondsAfterArrivingUnlessTheChatIsOpen) {
  test::ClientDriver driver;
  driver.go_to(AppState::InGame);
  add_chat_message(chat(driver), "Ann", "hi", Color::white());
  add_system_chat_message(chat(driver), "Bob joined the game", Color::srgb(1, 1, 0));
  driver.frame();
  ASSERT_EQ(shown_lines(driver).size(), 2u);
  EXPECT_EQ(shown_lines(driver)[0].text, "Ann: hi");
  EXPECT_EQ(shown_lines(driver)[1].text, "Bob joined the game");

  // The messages were added without a time; the frame above stamped them. Ages below count from
  // this stamp, not from the start of the client.
  const float stamped = chat(driver).messages[0].timestamp;
  ASSERT_GT(stamped, 0.0f);
  // Steps the clock until the first message has the given age; 10 seconds take 40 frames. The
  // millisecond of slack keeps a rounding error from adding one more step.
  const auto run_to = [&](float age) {
    // Quarter seconds: exact in the clock and in single precision.
    while (driver.world().resource<engine::Time>().elapsed_seconds() - stamped < age - 1e-3)
      driver.frame(std::chrono::milliseconds(250));
  };
  run_to(10.0f);
  EXPECT_FLOAT_EQ(shown_lines(driver)[0].alpha, 1.0f);
  // Halfway between full at 10 seconds and gone at 12, so the text stands at 0.5.
  run_to(11.0f);
  EXPECT_FLOAT_EQ(shown_lines(driver)[0].alpha, 0.5f);
  EXPECT_FLOAT_EQ(shown_lines(driver)[0].background_alpha, 0.2f);
  run_to(12.0f);
  EXPECT_TRUE(shown_lines(driver).empty());

  // Open, the last twenty show whatever their age; closed, at most the last ten are looked at.
  for (int i = 0; i < 25; ++i)
    add_system_chat_message(chat(driver), std::to_string(i), Color::white());
  // With the two earlier lines there are 27 messages, and the last twenty are "5" to "24".
  chat(driver).is_open = true;
  // The new lines came at age 12, so they are 18 seconds old here, well past fading. They show at
  // full alpha only because the chat is open.
  run_to(30.0f);
  driver.frame();
  auto lines = shown_lines(driver);
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines.front().text, "5");
  EXPECT_EQ(lines.back().text, "24");
  EXPECT_FLOAT_EQ(lines.front().alpha, 1.0f);
  chat(driver).is_open = false;
  driver.frame();
  EXPECT_TRUE(shown_lines(driver).empty());  // all aged out
  add_system_chat_message(chat(driver), "new", Color::white());
  driver.frame();
  lines = shown_lines(driver);
  // The older lines among the last ten stay hidden by their age, so the new one stands alone.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "new");
}

TEST(ChatLines, LongLinesWrapAndTheNewestStayInView) {
  test::ClientDriver driver;
  driver.go_to(AppState::InGame);
  // The run of 120 letters has no space in it, so it can fit the width only if the word itself is
  // broken.
  for (int i = 0; i < 20; ++i)
    add_chat_message(chat(driver), "Ann", std::to_string(i) + std::string(120, 'w') + " end",
                     Color::white());
  chat(driver).is_open = true;
  driver.frames(3);
  const auto box = [&](engine::Entity e) {
    return *driver.world().get<engine::ui::ComputedNode>(e);
  };
  const auto list = box(driver.single<ChatMessagesContainer>());
  const auto* lines = driver.world().get<engine::Children>(driver.single<ChatMessagesContainer>());
  ASSERT_EQ(lines->size(), 20u);
  const auto newest = box(lines->entities.back());
  // The newest line must end inside the list on both axes. What does not fit goes off the top,
  // which is why the oldest line has to start above the list.
  EXPECT_LE(newest.position.y + newest.size.y, list.position.y + list.size.y);
  EXPECT_LE(newest.position.x + newest.size.x, list.position.x + list.size.x);
  // The bound is 50.4 pixels, so a line that stayed on one row would fail.
  EXPECT_GT(newest.size.y, 3 * 14 * 1.2f) << "wrapped onto more lines";
  EXPECT_LT(box(lines->entities.front()).position.y, list.position.y) << "the oldest give way";
}

}  // namespace
