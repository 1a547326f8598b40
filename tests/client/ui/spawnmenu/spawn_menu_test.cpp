// The spawn menu in the running client: opening and closing it with the cursor, the item grid
// and its tooltip, the tabs, and the context menu.

#include <gtest/gtest.h>

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/ui/computed_node.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/spawnmenu/spawning.hpp"
#include "src/bin/client/ui/spawnmenu/tool_tab.hpp"
#include "src/bin/client/ui/text_input.hpp"
#include "tests/client/ui/spawnmenu/spawn_menu_fixture.hpp"

namespace client::ui::spawnmenu {
namespace {

using engine::Entity;
using engine::input::KeyCode;
using engine::ui::Color;

// Runs the client, drives its spawn menu with simulated keys and pointer input, and checks the
// outcome on two sides: the resources that hold state (SpawnMenuState, CursorLocked, Window,
// WeaponState) and the UI nodes that show it. The helpers of SpawnMenuTest query the world at the
// time of the call, so a tab or a context menu option is looked up afresh after the UI changes. A
// test first opens the menu, by holding Q or by pressing F2, and only then reads items or clicks
// tabs. Where nodes follow a change of state later, the test runs further frames before it looks
// at them.
class SpawnMenuTest : public SpawnMenuFixture {
 protected:
  const std::optional<std::string_view>& focus_group() {
    return driver.world().resource<keyboard_nav::ActiveFocusGroup>().group;
  }
  Color background(Entity entity) {
    return driver.world().get<engine::ui::BackgroundColor>(entity)->color;
  }
  Entity tab(std::size_t index) {
    // CategoryTab carries its own index, so the lookup does not depend on the order of the query.
    // If no tab matches, the test is marked as failed but goes on with a default Entity.
    for (auto [entity, tab] : driver.world().query<Entity, const CategoryTab>())
      if (tab.index == index) return entity;
    ADD_FAILURE() << "no tab " << index;
    return {};
  }
  std::vector<Entity> options() {
    // A root without a Children component gives an empty list, so a test checks the size or uses
    // at() before it indexes. The list is a copy and stays valid while a click changes the menu.
    const auto* children = driver.world().get<engine::Children>(driver.single<ContextMenuRoot>());
    return children ? children->entities : std::vector<Entity>{};
  }
};

TEST_F(SpawnMenuTest, QHeldShowsTheMenuWithTheCursorFreeAndItsReleaseGivesTheCursorBack) {
  hold_q();
  EXPECT_TRUE(open());
  EXPECT_FALSE(locked());
  // This reference to the resource is kept across the frames below, so the checks after
  // release_q() read the new cursor state through it.
  const auto& window = driver.world().resource<engine::window::Window>();
  EXPECT_TRUE(window.cursor_visible);
  EXPECT_EQ(window.cursor_grab, engine::window::CursorGrabMode::None);
  EXPECT_TRUE(driver.shown<SpawnMenuRoot>());
  EXPECT_EQ(focus_group(), kTabsFocusGroup);

  driver.frames(3);  // held
  EXPECT_TRUE(open());
  release_q();
  EXPECT_FALSE(open());
  EXPECT_TRUE(locked());
  EXPECT_FALSE(window.cursor_visible);
  EXPECT_EQ(window.cursor_grab, engine::window::CursorGrabMode::Locked);
  EXPECT_FALSE(driver.shown<SpawnMenuRoot>());
  EXPECT_EQ(focus_group(), std::nullopt);
}

TEST_F(SpawnMenuTest, F2TogglesDuringPlayAndDoesNothingWhileTheCursorIsFree) {
  driver.press(KeyCode::F2);
  driver.frames(2);
  EXPECT_TRUE(open());
  // F2 works on the press alone: the menu stayed open through the two frames above without the key
  // held, and it takes this second press to close it.
  driver.press(KeyCode::F2);
  EXPECT_FALSE(open());
  EXPECT_TRUE(locked());

  // The pause menu (or the chat) holds the free cursor: neither F2 nor Q opens the menu.
  driver.world().resource_mut<CursorLocked>()->value = false;
  driver.press(KeyCode::F2);
  hold_q();
  EXPECT_FALSE(open());
}

TEST_F(SpawnMenuTest, WhileThePosterFieldHasFocusNeitherReleasingQNorF2Closes) {
  hold_q();
  // Tab 1 holds the tools, and with them the poster field. The field can be clicked only once this
  // tab is showing.
  driver.click(tab(1));
  driver.click(driver.single<PosterUrlInput>());
  release_q();
  driver.press(KeyCode::F2);
  EXPECT_TRUE(open());
  driver.type("https://example.test/a.png");
  driver.press(KeyCode::Escape);  // the field lets go; the menu stays
  EXPECT_TRUE(open());
  // With the field no longer focused, the same key that was ignored above closes the menu. Q was
  // let go earlier, so this press is what closes it.
  driver.press(KeyCode::F2);
  EXPECT_FALSE(open());
}

TEST_F(SpawnMenuTest, ClosingDropsHoverContextMenuTooltipAndTheTabsFocus) {
  driver.press(KeyCode::F2);
  driver.frame();
  const Entity box = item_buttons().at(0);
  driver.hover(box);
  ASSERT_TRUE(driver.shown<SpawnItemTooltip>());
  right_click(box);
  // The three assertions from here make sure there is a context menu, a panel and a hovered item
  // to lose. Without them the checks after closing could pass on a menu that had set none of
  // these.
  ASSERT_TRUE(driver.world().resource<SpawnMenuState>().context_menu);
  ASSERT_TRUE(driver.shown<ContextMenuRoot>());
  ASSERT_EQ(driver.world().resource<SpawnMenuState>().hovered_item, 0u);

  driver.press(KeyCode::F2);
  const SpawnMenuState& menu = driver.world().resource<SpawnMenuState>();
  EXPECT_FALSE(menu.is_open);
  EXPECT_EQ(menu.hovered_item, std::nullopt);
  EXPECT_EQ(menu.context_menu, std::nullopt);
  EXPECT_FALSE(driver.shown<SpawnItemTooltip>());
  EXPECT_FALSE(driver.shown<ContextMenuRoot>());  // not left over for the next opening
  EXPECT_EQ(focus_group(), std::nullopt);
}

TEST_F(SpawnMenuTest, AMenuClosedUnderAFocusedFieldEmptiesItAndKeepsThePosterUrl) {
  driver.world().resource_mut<gameplay::weapons::WeaponState>()->poster_url =
      "https://a.test/x.png";
  driver.press(KeyCode::F2);
  driver.click(tab(1));
  driver.click(driver.single<PosterUrlInput>());
  driver.type("/more");
  // As the game's clean-up closes it, past the field.
  driver.world().resource_mut<SpawnMenuState>()->is_open = false;
  // Setting is_open runs no system by itself; this frame lets the client notice the closed menu
  // and empty the field.
  driver.frame();
  const auto& field =
      *driver.world().get<text_input::TextInputState>(driver.single<PosterUrlInput>());
  EXPECT_FALSE(field.focused);
  EXPECT_EQ(field.text, "");
  EXPECT_EQ(driver.world().resource<gameplay::weapons::WeaponState>().poster_url,
            "https://a.test/x.png");
}

TEST_F(SpawnMenuTest, TheGridShowsTheBuiltInItemsThenTheServerAssetsAndTheTooltipNamesThem) {
  // Three files give only two more buttons: "fritzbox.glb" adds none beside the built-in Fritzbox,
  // so the total is 3 + 2 = 5. The names come from the file names: the extension goes, "_" and "-"
  // become spaces and words get capitals, so "old_wooden-chair.glb" reads "Old Wooden Chair".
  list_assets({{4, "old_wooden-chair.glb"}, {5, "fritzbox.glb"}, {6, "lamp.glb"}});
  hold_q();
  const std::vector<std::string> names = item_names();
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"Box", "Fritzbox", "Fog Machine"}));
  // Only the built-in items have a fixed place here. The streamed ones are sorted before the
  // comparison, so the test does not depend on their order among themselves.
  std::vector<std::string> streamed(names.begin() + 3, names.end());
  std::sort(streamed.begin(), streamed.end());
  EXPECT_EQ(streamed, (std::vector<std::string>{"Lamp", "Old Wooden Chair"}));

  const auto buttons = item_buttons();
  // Names and buttons share one order, so index i means the same item in both lists. The first
  // three are built in and have a transparent border; the streamed ones after them have a light
  // blue one.
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const auto& box = *driver.world().get<engine::ui::ComputedNode>(buttons[i]);
    EXPECT_EQ(box.size, glm::vec2(108.0f));
    const auto border = driver.world().get<engine::ui::BorderColor>(buttons[i])->left;
    EXPECT_EQ(border, i < 3 ? Color::transparent() : Color::srgb(0.392f, 0.831f, 1.0f));
  }

  driver.hover(buttons[2]);
  ASSERT_TRUE(driver.shown<SpawnItemTooltip>());
  EXPECT_EQ(text_in(driver.single<SpawnItemTooltip>()), "Fog Machine");
  const glm::vec2 pointer = *driver.world().resource<engine::window::Window>().cursor_position;
  const auto& node = *driver.world().get<engine::ui::Node>(driver.single<SpawnItemTooltip>());
  // The tooltip sits 12 px right of and 16 px below the pointer. For a pointer at (400, 300) that
  // is left 412, top 316.
  EXPECT_EQ(node.left, engine::ui::px(pointer.x + 12));
  EXPECT_EQ(node.top, engine::ui::px(pointer.y + 16));
  driver.hover(driver.single<SpawnItemsGrid>());
  EXPECT_FALSE(driver.shown<SpawnItemTooltip>());
}

// In a 1280 px window the grid's content is 952 px wide (the panel's 90 % of 1240 less the
// sidebar and the padding): eight buttons with their 6 px gaps fit in a row, the ninth wraps.
TEST_F(SpawnMenuTest, TheGridWrapsItsButtonsIntoRows) {
  // Seven assets and the three built-in items make ten buttons, enough for a full row of eight and
  // two in the next.
  list_assets({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}, {6, "f"}, {7, "g"}});
  hold_q();
  const auto buttons = item_buttons();
  ASSERT_EQ(buttons.size(), 10u);
  const auto at = [&](std::size_t i) {
    return driver.world().get<engine::ui::ComputedNode>(buttons[i])->position;
  };
  // A step from one button to the next is 108 + 6 = 114 px both ways. Eight buttons take 8 * 108 +
  // 7 * 6 = 906 px of the 952; a ninth would need 1020, so index 8 starts the second row under
  // index 0.
  EXPECT_EQ(at(7) - at(0), glm::vec2(7 * 114.0f, 0.0f));
  EXPECT_EQ(at(8) - at(0), glm::vec2(0.0f, 114.0f));
  EXPECT_EQ(at(9) - at(0), glm::vec2(114.0f, 114.0f));
}

// A server that lists other files under the same ids: the buttons stand for the new files.
TEST_F(SpawnMenuTest, AListOfTheSameLengthWithOtherFilesRebuildsTheGrid) {
  list_assets({{4, "chair.glb"}});
  hold_q();
  ASSERT_EQ(item_names().back(), "Chair");
  // The id and the count of one asset stay the same, so a rebuild triggered only by the length or
  // the ids would leave "Chair" on the button.
  list_assets({{4, "table.glb"}});
  driver.frames(2);
  EXPECT_EQ(item_names().size(), 4u);
  EXPECT_EQ(item_names().back(), "Table");
  // The new name alone would not prove that the picture changed too. The button's first child is
  // its icon, and its look must match catalogue entry 3, the first one after the three built-in
  // items.
  const SpawnCatalogue& catalogue = current_spawn_catalogue(driver.world());
  const auto* icon_of_last =
      driver.world().get<engine::Children>(item_buttons().back())->entities.data();
  EXPECT_EQ(driver.world().get<SpawnItemIcon>(*icon_of_last)->look, catalogue.items[3].look);
}

TEST_F(SpawnMenuTest, TabsSwitchBetweenGridAndToolsAndRepaintFromTheSelection) {
  hold_q();
  // The count is taken before switching tabs, so that coming back can show that old buttons were
  // replaced and not joined by a second set.
  const std::size_t items = item_buttons().size();
  driver.click(tab(1));
  EXPECT_FALSE(visible(driver.single<SpawnItemsGrid>()));
  EXPECT_TRUE(visible(driver.single<ToolsContainer>()));
  EXPECT_EQ(background(tab(1)), palette::accent());
  EXPECT_EQ(background(tab(0)), Color::transparent());
  driver.hover(tab(0));
  EXPECT_EQ(background(tab(0)), Color::srgba(1.0f, 1.0f, 1.0f, 0.1f));
  driver.hover(tab(1));  // the selected tab keeps its colour
  EXPECT_EQ(background(tab(1)), palette::accent());
  // Tab 0 loses its hover tint once the pointer moves on to tab 1, since it is neither hovered nor
  // selected.
  EXPECT_EQ(background(tab(0)), Color::transparent());

  driver.click(tab(0));
  driver.frame();
  EXPECT_TRUE(visible(driver.single<SpawnItemsGrid>()));
  EXPECT_FALSE(visible(driver.single<ToolsContainer>()));
  EXPECT_EQ(item_buttons().size(), items);  // rebuilt, not added to
}

TEST_F(SpawnMenuTest, ClicksOnTheEmptyGridOrToolsAreaKeepTheCursorFree) {
  hold_q();
  // Opening again with F2 leaves no key held, so the menu's staying open cannot be put down to Q.
  release_q();
  driver.press(KeyCode::F2);
  ASSERT_TRUE(open());
  const auto& grid = *driver.world().get<engine::ui::ComputedNode>(driver.single<SpawnItemsGrid>());
  // The point is 20 px inside the grid's bottom right corner, away from the few buttons that fill
  // it from the top left. A click there hits the grid's own area and no item.
  driver.world().resource_mut<engine::window::Window>()->cursor_position =
      grid.position + grid.size - glm::vec2(20.0f);
  driver.world().resource_mut<engine::input::ButtonInput<engine::input::MouseButton>>()->press(
      engine::input::MouseButton::Left);
  driver.frame();
  EXPECT_FALSE(locked());
  EXPECT_TRUE(open());
}

TEST_F(SpawnMenuTest, TheContextMenuOpensAtThePointerAndHandsTheItemToTheToolGun) {
  hold_q();
  right_click(item_buttons().at(0));
  // The state holds the item's index and the pointer position at the time of the click. Both are
  // copied out, so they outlast the reset of context_menu further down.
  const auto [index, at] = *driver.world().resource<SpawnMenuState>().context_menu;
  EXPECT_EQ(index, 0u);
  const glm::vec2 pointer = *driver.world().resource<engine::window::Window>().cursor_position;
  EXPECT_EQ(at, std::pair(pointer.x, pointer.y));
  const auto& panel =
      *driver.world().get<engine::ui::ComputedNode>(driver.single<ContextMenuRoot>());
  EXPECT_EQ(panel.position, pointer);
  ASSERT_EQ(options().size(), 2u);
  EXPECT_EQ(text_in(options()[0]), "Spawn Box");
  EXPECT_EQ(text_in(options()[1]), "Spawn with Toolgun");

  // Disconnected: nothing to send, but the tool gun takes the item.
  driver.click(options()[1]);
  const auto& weapons = driver.world().resource<gameplay::weapons::WeaponState>();
  EXPECT_EQ(weapons.current, gameplay::weapons::Weapon::Toolgun);
  EXPECT_EQ(weapons.toolgun_mode, gameplay::weapons::ToolgunMode::Spawner);
  // The selection is the box's own type, matching index 0 that the right click stored.
  EXPECT_EQ(weapons.spawn_selection,
            quarvel::protocol::WorldObjectType{quarvel::protocol::WorldObjectType::DynamicBox{}});
  EXPECT_EQ(driver.world().resource<SpawnMenuState>().context_menu, std::nullopt);
  // The click clears the state at once, but the panel is checked only after one more frame.
  driver.frame();
  EXPECT_FALSE(driver.shown<ContextMenuRoot>());
}

// Near the window's right or bottom edge the panel moves back inside it, by no more than it must.
TEST_F(SpawnMenuTest, TheContextMenuStaysInsideTheWindowNearItsEdges) {
  hold_q();
  right_click(item_buttons().at(0));
  ASSERT_TRUE(driver.world().resource<SpawnMenuState>().context_menu);
  const auto& window = driver.world().resource<engine::window::Window>();
  const glm::vec2 corner{window.width(), window.height()};
  const auto panel = [&] {
    return *driver.world().get<engine::ui::ComputedNode>(driver.single<ContextMenuRoot>());
  };
  // The size is measured while the panel lies where it opened, because the expected positions
  // below are worked out from it.
  const glm::vec2 size = panel().size;
  // The panel has to be larger than the distances to the edge used below, 10 px and 5 px, or those
  // cases would not push it out of the window.
  ASSERT_GT(size.x, 100.0f);
  ASSERT_GT(size.y, 50.0f);
  // The cases are: room on both sides, too near the right edge, too near the bottom, and both at
  // once. In a window 1280 px wide, a pointer at x = 1270 and a panel 200 px wide give x = 1080,
  // while y stays at 200.
  const struct {
    glm::vec2 pointer, placed;
  } cases[] = {
      {{300, 200}, {300, 200}},
      {{corner.x - 10, 200}, {corner.x - size.x, 200}},
      {{300, corner.y - 5}, {300, corner.y - size.y}},
      {corner - glm::vec2(1), corner - size},
  };
  for (const auto& c : cases) {
    driver.world().resource_mut<SpawnMenuState>()->context_menu =
        std::pair{std::size_t{0}, std::pair{c.pointer.x, c.pointer.y}};
    driver.frames(2);
    EXPECT_LT(glm::distance(panel().position, c.placed), 1e-3f)
        << "pointer " << c.pointer.x << ", " << c.pointer.y << ": panel at " << panel().position.x
        << ", " << panel().position.y;
    // The panel must be moved and not squeezed, so its size is the same in each case.
    EXPECT_EQ(panel().size, size);
  }
}

// The context menu opens at the pointer; the tooltip, drawn above it, would hide its first option.
TEST_F(SpawnMenuTest, TheTooltipGivesWayToTheContextMenuAndReturnsWhenItCloses) {
  hold_q();
  const Entity box = item_buttons().at(1);
  driver.hover(box);
  ASSERT_TRUE(driver.shown<SpawnItemTooltip>());
  right_click(box);
  ASSERT_TRUE(driver.shown<ContextMenuRoot>());
  // The hover is still recorded while the tooltip is hidden, so the tooltip's visibility depends
  // on the context menu as well as on hovered_item.
  EXPECT_EQ(driver.world().resource<SpawnMenuState>().hovered_item, 1u);
  EXPECT_FALSE(driver.shown<SpawnItemTooltip>());

  driver.click(tab(0));  // a click elsewhere closes the context menu
  driver.hover(box);
  EXPECT_TRUE(driver.shown<SpawnItemTooltip>());
  EXPECT_EQ(text_in(driver.single<SpawnItemTooltip>()), "Fritzbox");
}

TEST_F(SpawnMenuTest, ARightClickBesideTheItemsOpensNothingAndALeftClickElsewhereCloses) {
  hold_q();
  right_click(driver.single<SpawnItemsGrid>());
  EXPECT_EQ(driver.world().resource<SpawnMenuState>().context_menu, std::nullopt);
  // This is item 1, so the label checked below shows that the option text follows the clicked
  // item.
  right_click(item_buttons().at(1));
  ASSERT_TRUE(driver.world().resource<SpawnMenuState>().context_menu);
  EXPECT_EQ(text_in(options().at(0)), "Spawn Fritzbox");
  driver.click(tab(0));
  EXPECT_EQ(driver.world().resource<SpawnMenuState>().context_menu, std::nullopt);
}

}  // namespace
}  // namespace client::ui::spawnmenu
