/*
 * Builds the spawn menu's entity tree, with the overlay, the tooltip and the context-menu panel
 * starting hidden. The overlay holds a centred panel with the sidebar on the left and, beside it,
 * the item grid and the tools area, of which one shows at a time. The tooltip and the context-menu
 * panel are roots of their own, outside the overlay. The parts carry marker components, through
 * which the menu's systems later find them to show, fill or recolour them. The grid is left empty
 * here, while the tools area gets its content at once.
 */
#include "src/bin/client/ui/spawnmenu/spawn_menu.hpp"

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/spawnmenu/menu_look.hpp"
#include "src/bin/client/ui/spawnmenu/tool_tab.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::ui::spawnmenu {
namespace {

using engine::Entity;
using engine::render::Visibility;
using engine::ui::AlignItems;
using engine::ui::BackgroundColor;
using engine::ui::BorderRadius;
using engine::ui::Color;
using engine::ui::FlexDirection;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::UiRect;

Color menu_background() {
  return Color::srgb(0.11f, 0.11f, 0.118f);
}

// The grid's and the tools area's corners: rounded on the right, where the panel is.
BorderRadius content_corners() {
  return {.top_left = 0, .top_right = 14, .bottom_right = 14, .bottom_left = 0};
}

// `index` serves three ends: it picks the tab painted as selected, it goes into CategoryTab, from
// which the selected category is set, and it is the tab's number as a Focusable. It therefore has
// to agree with category_of_tab.
void spawn_tab(engine::Commands& commands, Entity sidebar, std::size_t index,
               std::string_view label, engine::ui::FontHandle font) {
  // The accent on tab 0 is a starting colour; the first run of handle_category_tabs repaints all
  // tabs from the real selection. The transparent border takes up its 2 px from the start, so
  // giving it a colour would not shift the label.
  const Entity tab =
      spawn_child(commands, sidebar,
                  Node{.align_items = AlignItems::Center,
                       .padding = UiRect::px(12, 12, 0, 0),
                       .border = UiRect::all(px(2)),
                       .width = percent(100),
                       .height = px(32)},
                  BackgroundColor{index == 0 ? palette::accent() : Color::transparent()},
                  engine::ui::BorderColor::all(Color::transparent()), BorderRadius::all(8),
                  engine::ui::Button{}, engine::ui::Interaction{}, CategoryTab{index},
                  keyboard_nav::Focusable{static_cast<std::int32_t>(index), true},
                  keyboard_nav::FocusGroup{kTabsFocusGroup});
  spawn_text(commands, tab, Node{}, std::string(label), font, 15, Color::white());
}

}  // namespace

// The tooltip's global z-index of 300 puts it above the context-menu panel at 200. Being a root,
// it does not vanish with the overlay and has to be hidden separately when the menu closes.
void spawn_spawn_menu_ui(engine::Commands& commands, const hud::UiFonts& fonts) {
  // Roots order among themselves by their global z-index; the menu's root keeps its place in
  // the spawn order, beneath the overlays spawned after it.
  commands.spawn(Node{.position_type = engine::ui::PositionType::Absolute,
                      .padding = UiRect::px(8, 8, 4, 4),
                      .left = px(0),
                      .top = px(0)},
                 engine::ui::Text{.value = "", .font = fonts.medium, .font_size = 12},
                 engine::ui::TextColor{Color::white()}, BackgroundColor{palette::panel()},
                 BorderRadius::all(8), Visibility::Hidden, engine::ui::GlobalZIndex{300},
                 SpawnItemTooltip{});

  // Covers the whole window and darkens it with black at 60 percent. The larger bottom padding,
  // 100 px against 20 on the other sides, keeps the panel clear of the lower edge.
  const Entity root = commands
                          .spawn(Node{.position_type = engine::ui::PositionType::Absolute,
                                      .flex_direction = FlexDirection::Column,
                                      .align_items = AlignItems::Center,
                                      .padding = UiRect::px(20, 20, 20, 100),
                                      .width = percent(100),
                                      .height = percent(100),
                                      .left = px(0),
                                      .top = px(0)},
                                 BackgroundColor{Color::srgba(0.0f, 0.0f, 0.0f, 0.6f)},
                                 Visibility::Hidden, engine::ui::ZIndex{100}, SpawnMenuRoot{})
                          .id();
  // Takes 90 percent of the width until that passes 1200 px, which happens at about 1333 px of
  // available width; from there on the cap holds.
  const Entity panel = spawn_child(
      commands, root, Node{.width = percent(90), .height = percent(100), .max_width = px(1200)},
      BackgroundColor{menu_background()}, BorderRadius::all(14));

  // The fixed 140 px width is repeated as the left edge of the tools area below, so the two must
  // change together. Without `flex_shrink = 0` a crowded row could squeeze the sidebar and open a
  // gap beside the tools. The border is drawn on the right side alone, as a line towards the
  // content.
  const Entity sidebar =
      spawn_child(commands, panel,
                  Node{.flex_direction = FlexDirection::Column,
                       .row_gap = 4,
                       .padding = UiRect::all(px(8)),
                       .border = UiRect::px(0, 1, 0, 0),
                       .width = px(140),
                       .height = percent(100),
                       .flex_shrink = 0},
                  engine::ui::BorderColor::all(palette::panel()), CategoryTabsContainer{});
  spawn_text(commands, sidebar, Node{.margin = UiRect::px(8, 0, 8, 8)}, "SPAWN", fonts.medium, 12,
             look::dim_text());
  // The numbers are the ones category_of_tab understands: 1 is Tools and anything else is Props,
  // so a third tab would show the Props grid until that function knows it.
  spawn_tab(commands, sidebar, 0, "Props", fonts.regular);
  spawn_tab(commands, sidebar, 1, "Tools", fonts.regular);
  // The automatic top margin takes up the free height of the column and so pushes the hint to the
  // sidebar's lower end.
  spawn_text(
      commands, sidebar,
      Node{.margin = {px(0), px(0), engine::ui::kAuto, px(0)}, .padding = UiRect::all(px(8))},
      "Release Q to close\nClick to spawn\nRight-click for options", fonts.regular, 10,
      look::dim_text());

  // Both content areas take clicks (an interaction state), so a click on their empty parts
  // never captures the cursor.
  spawn_child(commands, panel,
              Node{.flex_wrap = engine::ui::FlexWrap::Wrap,
                   .column_gap = 6,
                   .row_gap = 6,
                   .padding = UiRect::all(px(12)),
                   .min_height = px(0),
                   .flex_grow = 1,
                   .overflow = engine::ui::Overflow::scroll_y()},
              BackgroundColor{palette::panel()}, content_corners(), Visibility::Inherited,
              engine::ui::Button{}, engine::ui::Interaction{}, SpawnItemsGrid{});
  // Positioned absolutely from the sidebar's edge to the panel's other three sides, so it lies
  // over the grid's area instead of sharing the row with it. It starts hidden while the grid
  // starts as inherited, which fits tab 0. update_spawn_items_grid later swaps the two.
  const Entity tools =
      spawn_child(commands, panel,
                  Node{.position_type = engine::ui::PositionType::Absolute,
                       .flex_direction = FlexDirection::Column,
                       .row_gap = 12,
                       .padding = UiRect::all(px(16)),
                       .left = px(140),
                       .right = px(0),
                       .top = px(0),
                       .bottom = px(0),
                       .overflow = engine::ui::Overflow::scroll_y()},
                  BackgroundColor{palette::panel()}, content_corners(), Visibility::Hidden,
                  engine::ui::Button{}, engine::ui::Interaction{}, ToolsContainer{});
  // Runs once, with the tree; changing tabs shows or hides this content but does not build it
  // again, unlike the grid's buttons.
  spawn_tool_tab(commands, tools, fonts);

  // Spawned without any options in it. As it lies outside the overlay, hiding the overlay does not
  // hide it, and update_spawn_menu_visibility does so itself.
  commands.spawn(Node{.position_type = engine::ui::PositionType::Absolute,
                      .flex_direction = FlexDirection::Column,
                      .row_gap = 4,
                      .padding = UiRect::all(px(6)),
                      .min_width = px(180),
                      .left = px(0),
                      .top = px(0)},
                 BackgroundColor{palette::panel()}, BorderRadius::all(10), Visibility::Hidden,
                 engine::ui::GlobalZIndex{200}, ContextMenuRoot{});
}

}  // namespace client::ui::spawnmenu
