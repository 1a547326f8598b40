// The in-game text field in the running app, driven by the same key steps as the connect
// panel's editor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/bin/client/ui/text_input.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using engine::input::KeyCode;
using engine::ui::Color;
using namespace client::ui::text_input;
using test::ctrl;
using test::InputStep;
using test::key;
using test::typed;

// Exercises the in-game text field, from key steps and clipboard to what an owner reads and what
// is drawn. A field is an entity with TextInput, which holds the byte limit, and TextInputState,
// which holds the text and the flags. The driver's keys reach whichever field is focused, and the
// tests read its state back once the frames have run. The display functions are tested without an
// app, since they turn a state into text and colours directly.
class TextField : public testing::Test {
 protected:
  engine::Entity spawn(std::string text, std::size_t limit, bool focused = true) {
    return driver.world().spawn(TextInput{limit},
                                TextInputState{.text = std::move(text), .focused = focused});
  }
  const TextInputState& state(engine::Entity field) {
    return *driver.world().get<TextInputState>(field);
  }
  test::ClientDriver driver{{.player_name = "", .first_frame = false}};
};

TEST_F(TextField, EditsByKeysAndClipboard) {
  struct Case {
    const char* name;
    std::string start;
    // The limit counts bytes, and 0 means no limit.
    std::size_t limit;
    std::string clipboard;
    std::vector<InputStep> steps;
    std::string text;
    bool select_all, focused, submitted;
    std::string clipboard_after;
  };
  // Typing and pasting treat the limit differently. "abc" is 3 bytes, below the limit of 4, so a
  // typed 4-byte character is taken whole and leaves 7. A paste must fit: "ab" with "c" and the
  // two-byte "é" would be 5 bytes, so only "c" goes in.
  const std::vector<Case> cases = {
      {"a 4-byte character one byte short of the limit passes it",
       "abc",
       4,
       "",
       {typed("\U0001F600")},
       "abc\U0001F600",
       false,
       true,
       false,
       ""},
      {"no limit",
       std::string(100, 'a'),
       0,
       "",
       {typed("b")},
       std::string(100, 'a').append("b"),  // not `+`: a false g++ 12 bounds warning
       false,
       true,
       false,
       ""},
      {"a paste is cut at the last whole character",
       "ab",
       4,
       "c\u00e9",
       {ctrl(KeyCode::KeyV)},
       "abc",
       false,
       true,
       false,
       "c\u00e9"},
      {"select-all then a paste of only a line break empties the field",
       "old",
       0,
       "\n",
       {ctrl(KeyCode::KeyA), ctrl(KeyCode::KeyV)},
       "",
       false,
       true,
       false,
       "\n"},
      {"copy keeps the selection",
       "old",
       0,
       "",
       {ctrl(KeyCode::KeyA), ctrl(KeyCode::KeyC)},
       "old",
       true,
       true,
       false,
       "old"},
      {"copy without selection copies nothing",
       "old",
       0,
       "x",
       {ctrl(KeyCode::KeyC)},
       "old",
       false,
       true,
       false,
       "x"},
      {"select-all then typing replaces",
       "old",
       0,
       "",
       {ctrl(KeyCode::KeyA), typed("n")},
       "n",
       false,
       true,
       false,
       ""},
      {"Backspace removes a whole character",
       "a\u00e9",
       0,
       "",
       {key(KeyCode::Backspace)},
       "a",
       false,
       true,
       false,
       ""},
      {"Ctrl+Z types nothing", "a", 0, "", {ctrl(KeyCode::KeyZ)}, "a", false, true, false, ""},
      {"Enter submits and keeps text and focus",
       "hi",
       0,
       "",
       {key(KeyCode::NumpadEnter)},
       "hi",
       false,
       true,
       true,
       ""},
      {"the next key clears the submit",
       "hi",
       0,
       "",
       {key(KeyCode::Enter), typed("!")},
       "hi!",
       false,
       true,
       false,
       ""},
      {"Escape leaves and keeps the text",
       "hi",
       0,
       "",
       {ctrl(KeyCode::KeyA), key(KeyCode::Escape)},
       "hi",
       false,
       false,
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::Entity field = spawn(c.start, c.limit);
    // The clipboard belongs to the driver and outlives the field, so it is set anew for each case,
    // including the empty ones.
    driver.clipboard = c.clipboard;
    for (const InputStep& step : c.steps) driver.apply(step);
    const TextInputState& after = state(field);
    EXPECT_EQ(after.text, c.text);
    EXPECT_EQ(after.select_all, c.select_all);
    EXPECT_EQ(after.focused, c.focused);
    EXPECT_EQ(after.submitted, c.submitted);
    // Checked in each case, so a step that should not copy is caught if it overwrites the
    // clipboard.
    EXPECT_EQ(driver.clipboard, c.clipboard_after);
    // A field left behind would still have focus and would receive the keys of the next case too.
    // The reference taken above must not be used after this.
    driver.world().despawn(field);
  }
}

// What an owner of a field sees: it runs after the field's editing, as the app orders them.
struct SeenSubmits {
  std::vector<std::string> texts;
};
void read_submits(engine::World& world) {
  // The submitted flag is cleared by later input handling, so an owner has to look in the frame
  // that sets it. The text is copied because the field goes on changing.
  for (auto [state] : world.query<const TextInputState>())
    if (state.submitted) world.resource_mut<SeenSubmits>()->texts.push_back(state.text);
}

TEST_F(TextField, AnOwnerSeesEverySubmitAndTextTypedUnfocusedIsDropped) {
  driver.app().init_resource<SeenSubmits>();
  driver.app().add_systems(engine::Update, engine::system<read_submits>());
  // The field starts without focus, so the first text typed has no taker.
  const engine::Entity field = spawn("", 0, false);
  driver.frame();
  driver.type("lost");  // nothing has focus: the text goes nowhere, now or later
  {
    auto s = driver.world().get_mut<TextInputState>(field);
    s->focused = true;
    // This flag marks the frame in which the field was opened. Without it the "t" below would be
    // the first letter of the text.
    s->just_focused = true;
  }
  driver.type("t");  // typed in the frame that opened the field: not taken
  driver.type("go");
  driver.press(KeyCode::Enter);
  driver.frame();
  EXPECT_EQ(state(field).text, "go");
  // Exactly one entry, although another frame ran after Enter: the submit is seen once and does
  // not repeat.
  EXPECT_EQ(driver.world().resource<SeenSubmits>().texts, std::vector<std::string>{"go"});
  EXPECT_TRUE(driver.world().resource<AnyTextInputFocused>().value);
  driver.press(KeyCode::Escape);
  driver.frame();
  EXPECT_FALSE(driver.world().resource<AnyTextInputFocused>().value);
}

TEST(TextInputDisplay, ShowsCaretSelectionAndPlaceholder) {
  const Color accent = Color::srgb(0.039f, 0.518f, 1.0f), grey = Color::srgb(0.5f, 0.5f, 0.5f);
  const Color normal = Color::srgb(0.9f, 0.9f, 0.2f);
  struct Case {
    TextInputState state;
    std::string text;
    Color text_color, background;
  };
  const Placeholder placeholder{"Type here", grey};
  // Select-all on an empty text has nothing to highlight and shows the caret as usual. The
  // placeholder needs both an empty text and no focus; once the field is focused, the caret takes
  // its place.
  const Case cases[] = {
      {{.text = "hi", .focused = true, .select_all = true}, "hi", Color::black(), accent},
      {{.text = "", .focused = true, .select_all = true}, "|", normal, Color::transparent()},
      {{.text = "hi", .focused = true}, "hi|", normal, Color::transparent()},
      {{.text = "hi"}, "hi", normal, Color::transparent()},
      {{.text = ""}, "Type here", grey, Color::transparent()},
  };
  for (const Case& c : cases) {
    std::string text;
    Color text_color, background;
    format_text_input_display_with_placeholder(c.state, text, text_color, background, normal,
                                               placeholder);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text_color, c.text_color) << c.text;
    EXPECT_EQ(background, c.background) << c.text;
  }
  // The string starts with content to show that the function overwrites it. Without a placeholder,
  // an empty unfocused field gives an empty text, in white when no colour is passed.
  std::string text = "x";
  Color text_color, background;
  format_text_input_display(TextInputState{}, text, text_color, background);
  EXPECT_EQ(text, "");
  EXPECT_EQ(text_color, Color::white());
}

}  // namespace
