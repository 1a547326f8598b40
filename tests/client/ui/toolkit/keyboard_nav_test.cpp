// Keyboard focus over a screen's buttons, in the running app.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/text_input.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using engine::Entity;
using engine::input::KeyCode;
using engine::render::Visibility;
using engine::ui::BorderColor;
using engine::ui::Color;
using namespace client::ui::keyboard_nav;

// Checks how keyboard focus moves over buttons spawned straight into the running app, without a
// real screen around them. A test creates buttons with an order, a group and an enabled flag,
// names the active group in ActiveFocusGroup and runs a frame, after which the navigation has
// picked a focused node. Keys and hovering then move that focus or press the node. Presses are
// observed through Interaction by a system the fixture adds, the same component a mouse click
// would change.
constexpr std::string_view kGroup = "pause_menu_main";

// Counts presses of each button, as a screen's handler would see them.
struct Presses {
  std::vector<Entity> pressed;
};
void count_presses(engine::World& world) {
  // The Changed filter keeps a button that merely stays pressed from being recorded again in later
  // frames. Going back to unpressed is a change too, so the state is tested as well.
  for (auto [entity, interaction] :
       world.query<Entity, const engine::ui::Interaction, engine::With<Focusable>,
                   engine::Changed<engine::ui::Interaction>>())
    if (interaction.state == engine::ui::InteractionState::Pressed)
      world.resource_mut<Presses>()->pressed.push_back(entity);
}

class KeyboardNav : public testing::Test {
 protected:
  KeyboardNav() {
    driver.app().init_resource<Presses>();
    driver.app().add_systems(engine::Update, engine::system<count_presses>());
  }
  Entity button(std::int32_t order, bool enabled = true, std::string_view group = kGroup,
                Visibility visibility = Visibility::Inherited) {
    // Buttons are 40 px wide and placed 50 px apart by their number in the list, so they do not
    // overlap and hovering one cannot touch its neighbour.
    Entity root = driver.world().spawn(
        engine::ui::Node{.position_type = engine::ui::PositionType::Absolute,
                         .border = engine::ui::UiRect::all(engine::ui::px(2)),
                         .width = engine::ui::px(40),
                         .height = engine::ui::px(20),
                         .left = engine::ui::px(float(50 * buttons.size())),
                         .top = engine::ui::px(400)},
        BorderColor::all(original), engine::ui::Button{}, engine::ui::Interaction{},
        Focusable{order, enabled}, FocusGroup{group}, visibility);
    buttons.push_back(root);
    return root;
  }
  void activate(std::optional<std::string_view> group) {
    // Clearing the focused node along with the change of group leaves the choice to the
    // navigation, which picks the first eligible node in the next frame.
    auto active = driver.world().resource_mut<ActiveFocusGroup>();
    active->group = group;
    active->focused.reset();
  }
  std::optional<Entity> focused() { return driver.world().resource<ActiveFocusGroup>().focused; }
  std::vector<Entity>& presses() { return driver.world().resource_mut<Presses>()->pressed; }

  const Color original = Color::srgb(0.2f, 0.3f, 0.4f);
  std::vector<Entity> buttons;
  test::ClientDriver driver{{.first_frame = false}};
};

TEST_F(KeyboardNav, TabWalksTheEligibleNodesInOrderAndWrapsAround) {
  // The buttons are spawned out of order, so walking them in spawn order would give the wrong
  // sequence.
  const Entity third = button(30);
  const Entity first = button(10);
  button(20, false);                             // disabled
  button(15, true, kGroup, Visibility::Hidden);  // hidden by itself
  button(5, true, "other_group");                // another group
  const Entity second = button(20, true, kGroup, Visibility::Inherited);
  driver.frame();
  EXPECT_EQ(focused(), std::nullopt) << "no group, no focus";
  activate(kGroup);
  driver.frame();
  EXPECT_EQ(focused(), first);
  // The walk starts at order 10. Tab goes to 20, to 30 and round to 10; with either Shift it goes
  // back from 10 to 30 and then to 20.
  const std::vector<std::pair<std::vector<KeyCode>, Entity>> steps = {
      {{}, second},
      {{}, third},
      {{}, first},
      {{KeyCode::ShiftLeft}, third},
      {{KeyCode::ShiftRight}, second}};
  for (const auto& [held, expected] : steps) {
    driver.press(KeyCode::Tab, held);
    EXPECT_EQ(focused(), expected);
  }
  // The ring is on the focused node only, and the others have their own colour back.
  for (Entity b : buttons)
    EXPECT_EQ(driver.world().get<BorderColor>(b)->left,
              b == second ? Color::srgb(0.039f, 0.518f, 1.0f) : original);
  driver.frame();
  EXPECT_TRUE(driver.world().has<KeyboardFocused>(second));
  EXPECT_FALSE(driver.world().has<KeyboardFocused>(third));
}

TEST_F(KeyboardNav, EnterAndSpacePressOnlyAnEligibleFocusedNode) {
  const Entity only = button(1);
  const Entity disabled = button(2, false);
  activate(kGroup);
  driver.frame();
  driver.press(KeyCode::Tab);
  EXPECT_EQ(focused(), only) << "Tab on a single node keeps it";
  driver.press(KeyCode::Enter);
  driver.press(KeyCode::Space);
  // One entry for Enter and one for Space, both for the same node.
  EXPECT_EQ(presses(), (std::vector<Entity>{only, only}));

  // Hovering a disabled node neither takes the focus nor lets Enter press it.
  presses().clear();

  driver.hover(disabled);
  driver.frame();
  EXPECT_EQ(focused(), only);
  // Hovering cannot put the focus on a disabled node, so it is written into the resource directly
  // to test the key handling by itself.
  driver.world().resource_mut<ActiveFocusGroup>()->focused = disabled;
  driver.press(KeyCode::Enter);
  // Only the disabled node is looked for: the focus may have moved to an eligible node, and a
  // press of that one is allowed.
  EXPECT_TRUE(std::ranges::find(presses(), disabled) == presses().end());

  // The mouse moves the focus to an eligible node.
  const Entity other = button(3);
  // The new button needs a frame of layout before the pointer can be placed over it.
  driver.frame();
  driver.hover(other);
  driver.frame();
  EXPECT_EQ(focused(), other);
}

TEST_F(KeyboardNav, StandsAsideWhileATextFieldHasTheKeys) {
  const Entity a = button(1);
  button(2);
  activate(kGroup);
  driver.frame();
  const Entity field = driver.world().spawn(
      client::ui::text_input::TextInput{}, client::ui::text_input::TextInputState{.focused = true});
  driver.frame();
  driver.press(KeyCode::Tab);
  driver.press(KeyCode::Space);
  EXPECT_EQ(focused(), a);
  EXPECT_TRUE(presses().empty());
  // With the text field gone, the connect panel's own record of its focused input takes over as
  // the reason for the keys to be ignored.
  driver.world().despawn(field);
  *driver.world().resource_mut<client::ui::main_menu::FocusedInput>() =
      client::ui::main_menu::FocusedInput::ServerAddress;
  driver.frame();
  driver.press(KeyCode::Tab);
  EXPECT_EQ(focused(), a);
}

TEST_F(KeyboardNav, AFocusedNodeThatIsGoneIsDroppedEvenIfItsIdComesBack) {
  const Entity gone = button(1);
  const Entity stays = button(2);
  activate(kGroup);
  driver.frame();
  ASSERT_EQ(focused(), gone);
  driver.world().despawn(gone);
  // The helper's list is emptied, although the second button still lives at x = 50. The
  // replacement is therefore placed at x = 0, where the despawned one was.
  buttons.pop_back();
  buttons.erase(buttons.begin());
  const Entity reuse = button(0, false);  // takes the freed id, with a new generation
  // If the index were not reused, the test would not cover an old handle meeting a new entity in
  // the same slot. The replacement is disabled, so the focus has to go to the other button.
  ASSERT_EQ(reuse.index, gone.index);
  driver.frame();
  EXPECT_EQ(focused(), stays);
  driver.press(KeyCode::Enter);
  EXPECT_EQ(presses(), std::vector<Entity>{stays});
}

}  // namespace
