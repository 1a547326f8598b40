/*
 * Drives the main menu's connect panel with simulated keys, mouse, clipboard and host look-ups,
 * and checks the stored text, what is drawn and when a connection starts. The state lives in world
 * resources: `MainMenuInput` holds the texts, the error and the connect request, `FocusedInput`
 * says which control takes the keys, and `TextSelection` marks a selected field. Tests often write
 * these directly as a starting point, then press keys and read them back. An accepted request
 * moves the client from MainMenu to Connecting a frame later. The panel's keys work only once the
 * start-up sequence is over.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/main_menu/menu_transition.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using client::AppState;
using engine::input::KeyCode;
using namespace client::ui::main_menu;
namespace palette = client::ui::palette;
using test::ctrl;
using test::InputStep;
using test::key;
using test::typed;

// The menu with its start-up sequence over and the connect panel showing.
class ConnectPanel : public testing::Test {
 protected:
  // Without this, keys pressed by the tests would go to the start-up sequence and not to the
  // panel.
  ConnectPanel() { driver.finish_start_up_sequence(); }

  MainMenuInput& input() { return *world().resource_mut<MainMenuInput>(); }
  // Returns a copy, so each call gives the focus of that moment.
  FocusedInput focus() { return world().resource<FocusedInput>(); }
  const TextSelection& selection() { return world().resource<TextSelection>(); }
  engine::World& world() { return driver.world(); }
  // Gives the text as drawn, caret included, which can differ from the string in `MainMenuInput`.
  // The drawn text belongs to the field's first child, so the field must have one.
  std::string shown(engine::Entity field) {
    engine::Entity text = world().get<engine::Children>(field)->entities.front();
    return world().get<engine::ui::Text>(text)->value;
  }

  test::ClientDriver driver;
};

TEST_F(ConnectPanel, EditsTheFocusedFieldByKeysAndClipboard) {
  // One byte short of the 32-byte limit that the cases probe.
  const std::string k31(31, 'a');
  struct Case {
    const char* name;
    std::string start;
    std::string clipboard;
    // Applied in order to the same field; a selection made by one step is still there for the
    // next.
    std::vector<InputStep> steps;
    std::string expected;
    std::string expected_clipboard;
  };
  // The limit counts bytes, and typing and pasting treat it differently. Typing tests the length
  // before the character goes in: 31 is below 32, so a 4-byte character is accepted and leaves 35.
  // A paste is cut to the room left, at a character boundary: with 30 bytes there is room for 2,
  // "b" takes one, and the two-byte character after it no longer fits.
  const std::vector<Case> cases = {
      {"typing one 4-byte character at 31 bytes passes the limit",
       k31,
       "",
       {typed("\U0001F600")},
       k31 + "\U0001F600",
       ""},
      {"typing at the limit does nothing",
       std::string(32, 'a'),
       "",
       {typed("b")},
       std::string(32, 'a'),
       ""},
      {"a paste that does not fit whole is cut at a character",
       std::string(30, 'a'),
       "b\u00e9",
       {ctrl(KeyCode::KeyV)},
       std::string(30, 'a') + "b",
       "b\u00e9"},
      {"a two-byte paste into one byte of room pastes nothing",
       k31,
       "\u00e9",
       {ctrl(KeyCode::KeyV)},
       k31,
       "\u00e9"},
      {"pasted and typed control characters are dropped",
       "x",
       "a\tb\r\nc\u0085",
       {ctrl(KeyCode::KeyV), typed("d\x7f"
                                   "e\x01")},
       "xabcde",
       "a\tb\r\nc\u0085"},
      {"Backspace removes one whole character",
       "ab\u00e9",
       "",
       {key(KeyCode::Backspace)},
       "ab",
       ""},
      {"select-all then typing replaces the text",
       "old",
       "",
       {ctrl(KeyCode::KeyA), typed("n")},
       "n",
       ""},
      {"select-all then Backspace empties the field",
       "old",
       "",
       {ctrl(KeyCode::KeyA), key(KeyCode::Backspace)},
       "",
       ""},
      {"select-all then paste replaces the text",
       "old",
       "new",
       {ctrl(KeyCode::KeyA), ctrl(KeyCode::KeyV)},
       "new",
       "new"},
      {"copy without select-all copies nothing",
       "old",
       "clip",
       {ctrl(KeyCode::KeyC)},
       "old",
       "clip"},
      {"select-all then copy copies the whole text",
       "old",
       "clip",
       {ctrl(KeyCode::KeyA), ctrl(KeyCode::KeyC)},
       "old",
       "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One client runs all the cases, so text, focus, selection and clipboard are set anew each
    // time; a selection left over would make the next typing replace the text.
    input().username = c.start;
    *world().resource_mut<FocusedInput>() = FocusedInput::Username;
    *world().resource_mut<TextSelection>() = {};
    driver.clipboard = c.clipboard;
    for (const InputStep& step : c.steps) driver.apply(step);
    EXPECT_EQ(world().resource<MainMenuInput>().username, c.expected);
    // Checked in every case, because a paste must leave the clipboard alone and a copy may change
    // it only when the text is selected.
    EXPECT_EQ(driver.clipboard, c.expected_clipboard);
  }
}

TEST_F(ConnectPanel, ShowsCaretAndSelection) {
  engine::Entity field = driver.single<UsernameInput>();
  // The field is not focused yet, so the text has no caret.
  EXPECT_EQ(shown(field), "Tester");
  driver.click(field);
  EXPECT_EQ(focus(), FocusedInput::Username);
  EXPECT_EQ(shown(field), "Tester|");
  EXPECT_EQ(world().get<engine::ui::BorderColor>(field)->left, palette::accent());
  // The right Control key is used here and the left one further down, as both must work.
  driver.press(KeyCode::KeyA, {KeyCode::ControlRight});
  EXPECT_TRUE(selection().username_selected);
  // The highlight is drawn on the text's own node and not on the field box, so the colours are
  // read from the child.
  engine::Entity text_node = world().get<engine::Children>(field)->entities.front();
  // While the text is selected the caret is not drawn.
  EXPECT_EQ(shown(field), "Tester");
  EXPECT_EQ(world().get<engine::ui::BackgroundColor>(text_node)->color, palette::accent());
  EXPECT_EQ(world().get<engine::ui::TextColor>(text_node)->color, engine::ui::Color::black());
  // An empty selected field has nothing to show selected: just the caret.
  driver.press(KeyCode::Backspace);
  driver.press(KeyCode::KeyA, {KeyCode::ControlLeft});
  EXPECT_EQ(shown(field), "|");
  // The field box has a border wide enough for its focus colour to show.
  EXPECT_EQ(world().get<engine::ui::Node>(field)->border,
            engine::ui::UiRect::all(engine::ui::px(2)));
}

// Guards against typed text being kept and delivered to whichever field is focused next.
TEST_F(ConnectPanel, TextTypedWhileNoFieldTakesItIsDropped) {
  driver.type("lost");  // no focus
  driver.click(driver.single<ServerAddressInput>());
  // One more frame, in which text held back from before the click would turn up in the address.
  driver.frame();
  EXPECT_EQ(world().resource<MainMenuInput>().server_address, "127.0.0.1:5000");
  *world().resource_mut<FocusedInput>() = FocusedInput::Connect;
  // The Connect button has the focus but takes no text, so this must not reach the username once
  // the focus moves there.
  driver.type("x");
  *world().resource_mut<FocusedInput>() = FocusedInput::Username;
  driver.frame();
  EXPECT_EQ(world().resource<MainMenuInput>().username, "Tester");
}

TEST_F(ConnectPanel, TabAndShiftTabCycleTheFocusAndEscapeDropsIt) {
  using enum FocusedInput;
  // Each row gives the focus before the key, after Tab and after Shift+Tab. The cycle is Username,
  // ServerAddress, Connect, Settings; with no focus, Tab enters at its first stop and Shift+Tab at
  // its last.
  struct Case {
    FocusedInput from, tab, shift_tab;
  };
  const Case cases[] = {{None, Username, Settings},
                        {Username, ServerAddress, Settings},
                        {ServerAddress, Connect, Username},
                        {Connect, Settings, ServerAddress},
                        {Settings, Username, Connect}};
  for (const Case& c : cases) {
    *world().resource_mut<FocusedInput>() = c.from;
    driver.press(KeyCode::Tab);
    EXPECT_EQ(focus(), c.tab) << int(c.from);
    *world().resource_mut<FocusedInput>() = c.from;
    // The focus was put back to the row's start first, so both directions are measured from the
    // same place.
    driver.press(KeyCode::Tab, {KeyCode::ShiftRight});
    EXPECT_EQ(focus(), c.shift_tab) << int(c.from);
  }
  // Tab moves the focus but keeps the selection; Escape drops both.
  *world().resource_mut<FocusedInput>() = Username;
  driver.press(KeyCode::KeyA, {KeyCode::ControlLeft});
  driver.press(KeyCode::Tab);
  EXPECT_TRUE(selection().username_selected);
  driver.press(KeyCode::Escape);
  EXPECT_EQ(focus(), None);
  EXPECT_FALSE(selection().username_selected);
  EXPECT_EQ(world().get<engine::ui::BorderColor>(driver.single<ConnectButton>())->left,
            engine::ui::Color::transparent());
}

TEST_F(ConnectPanel, ValidatesWithOneLookUpPerPress) {
  // The name resolves to two addresses with different ports.
  driver.hosts["game.test"] = {*engine::net::Address::parse("127.0.0.1:6000"),
                               *engine::net::Address::parse("[::1]:6001")};
  struct Case {
    const char* username;
    const char* address;
    std::optional<std::string> error;
    // The exact texts handed to the resolver. An empty list means that the input was refused
    // before any look-up.
    std::vector<std::string> lookups;
  };
  // The first five rows fail without a look-up: a username of nothing but blanks (U+3000 is a wide
  // space), a byte that can't occur in UTF-8, a blank address, a missing port, and a port above
  // 65535. The last two reach the resolver. The address with a leading space is passed on
  // untrimmed, so it is looked up as a host name and not found.
  const Case cases[] = {
      {" \u3000 ", "127.0.0.1:5000", "Username cannot be empty", {}},
      {"na\xffme", "127.0.0.1:5000", "Username must be valid UTF-8", {}},
      {"name", "  ", "Server address cannot be empty", {}},
      {"name", "game.test", "Invalid server address or hostname", {}},
      {"name", "game.test:70000", "Invalid server address or hostname", {}},
      {"name", " 127.0.0.1:5000", "Invalid server address or hostname", {" 127.0.0.1:5000"}},
      {"name", "unknown.test:5000", "Invalid server address or hostname", {"unknown.test:5000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    input().username = c.username;
    input().server_address = c.address;
    // Cleared for each row, so that the list holds just the look-ups of this press.
    driver.lookups.clear();
    driver.press(KeyCode::Enter);
    EXPECT_EQ(world().resource<MainMenuInput>().error_message, c.error);
    EXPECT_EQ(driver.lookups, c.lookups);
    EXPECT_EQ(driver.state(), AppState::MainMenu);
  }
  // Accepted: the request uses what the validation found, without a second look-up.
  input().server_address = "game.test:6001";
  // The username is still "name" from the last row, so the request is valid as a whole.
  driver.lookups.clear();
  // The Enter key of the number pad has to connect as well.
  driver.press(KeyCode::NumpadEnter);
  EXPECT_EQ(driver.lookups, std::vector<std::string>{"game.test:6001"});
  // Success also removes the error left by the last refused row.
  EXPECT_EQ(world().resource<MainMenuInput>().error_message, std::nullopt);
  EXPECT_EQ(world().resource<client::ClientState>().player_name, "name");
  driver.frame();
  EXPECT_EQ(driver.state(), AppState::Connecting);
  // Counted again after the state change, since a second look-up could also happen while the
  // connection is being set up.
  EXPECT_EQ(driver.lookups.size(), 1u);
}

// Connecting leaves the menu, so each way of doing it needs a client of its own and the shared
// fixture is not used.
TEST(ConnectButton, ConnectsByClickSpaceOrEnter) {
  struct Case {
    const char* name;
    std::function<void(test::ClientDriver&)> act;
  };
  const Case cases[] = {
      {"click", [](test::ClientDriver& d) { d.click(d.single<ConnectButton>()); }},
      {"Space on the focused button",
       [](test::ClientDriver& d) {
         *d.world().resource_mut<FocusedInput>() = FocusedInput::Connect;
         d.press(KeyCode::Space);
       }},
      {"Enter on the focused button",
       [](test::ClientDriver& d) {
         *d.world().resource_mut<FocusedInput>() = FocusedInput::Connect;
         d.press(KeyCode::Enter);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClientDriver fresh;
    fresh.finish_start_up_sequence();
    c.act(fresh);
    // The request made by the key or click takes effect in a following frame.
    fresh.frame();
    EXPECT_EQ(fresh.state(), AppState::Connecting);
    // The request has been used up, so it can't start another connection later.
    EXPECT_FALSE(fresh.world().resource<MainMenuInput>().connect_requested);
    // Connecting also stores the name and the address, read back here from where they were saved.
    EXPECT_EQ(client::load_login_data(), (client::LoginData{"Tester", "127.0.0.1:5000"}));
  }
}

// Uses a bare client, because the fixture would finish the start-up sequence that this test needs
// to be still running.
TEST(ConnectPanelKeys, ActOnlyWhileThePanelIsShownAfterTheStartUpSequence) {
  test::ClientDriver driver;
  *driver.world().resource_mut<FocusedInput>() = FocusedInput::Username;
  // Enter and Space skip the warning; neither may connect or type into the hidden field.
  driver.press(KeyCode::Enter);
  driver.type(" ");
  driver.press(KeyCode::Space);
  // A wrongly accepted request would change the state a frame later, so the check waits for that
  // frame.
  driver.frame();
  EXPECT_EQ(driver.state(), AppState::MainMenu);
  EXPECT_FALSE(driver.world().resource<MainMenuInput>().connect_requested);
  EXPECT_EQ(driver.world().resource<MainMenuInput>().username, "Tester");
  // Halfway through the cross-fade the panel shows, but the sequence is not over yet.
  {
    // The sequence is put by hand into the middle of its fade. The block ends the access to the
    // resource before the next frame runs.
    auto sequence = driver.world().resource_mut<MenuTransitionState>();
    sequence->phase = MenuTransitionPhase::Loading;
    sequence->assets_ready = sequence->crossfade_started = true;
    sequence->fade_progress = 0.5f;
  }
  driver.frame();
  // Stops the test if the panel is hidden, as the Enter below would then prove nothing about a
  // visible panel.
  ASSERT_EQ(*driver.world().get<engine::render::Visibility>(driver.single<ConnectPanelContainer>()),
            engine::render::Visibility::Visible);
  driver.press(KeyCode::Enter);
  driver.frame();
  EXPECT_EQ(driver.state(), AppState::MainMenu);
  // Enter on the focused Settings button presses that button and does not connect.
  driver.finish_start_up_sequence();
  *driver.world().resource_mut<FocusedInput>() = FocusedInput::Settings;
  // The sequence is over now, so Enter could connect; that it doesn't is due to the focus on
  // Settings.
  driver.press(KeyCode::Enter);
  EXPECT_EQ(
      driver.world().get<engine::ui::Interaction>(driver.single<MainMenuSettingsButton>())->state,
      engine::ui::InteractionState::Pressed);
  driver.frame();
  EXPECT_EQ(driver.state(), AppState::MainMenu);
}

}  // namespace
