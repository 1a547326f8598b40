/*
 * Builds the weapon part of the HUD as three separate UI roots: the weapon selector, the current
 * weapon's name and the tool gun's info panel. No entity is returned; marker components on the
 * nodes let other systems find them later. The selector and the info panel start hidden. Each call
 * spawns a further set, as nothing here looks for an existing one.
 */
#include "src/bin/client/gameplay/weapon_hud.hpp"

#include <fmt/format.h>

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/gameplay/toolgun_info.hpp"
#include "src/bin/client/gameplay/weapon_selector.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::gameplay::weapons {
namespace {

using engine::Entity;
using engine::render::Visibility;
using engine::ui::BackgroundColor;
using engine::ui::BorderRadius;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::PositionType;
using engine::ui::px;
using engine::ui::UiRect;

// Builds a root, a column per slot and an entry per weapon. Each level is spawned before its
// children, which need the parent's entity. A column stacks its children from top to bottom, so
// the heading is spawned before the entries.
void spawn_selector(engine::Commands& commands, const ui::hud::UiFonts& fonts) {
  const Entity root = commands
                          .spawn(WeaponSelectorRoot{},
                                 Node{.position_type = PositionType::Absolute,
                                      .flex_direction = engine::ui::FlexDirection::Column,
                                      .row_gap = 5,
                                      .padding = UiRect::all(px(10)),
                                      .right = px(20),
                                      .top = percent(30)},
                                 BackgroundColor{Color::srgba(0, 0, 0, 0.7f)}, BorderRadius::all(8),
                                 engine::ui::ZIndex{50}, Visibility::Hidden)
                          .id();
  for (std::uint8_t slot = 1; slot <= 6; ++slot) {
    // A slot without weapons gets no heading. The others keep their own number, so an empty slot 3
    // would make the headings go from 2 to 4.
    if (slot_weapons(slot).empty()) continue;
    const Entity column = ui::spawn_child(commands, root, WeaponSelectorCategory{slot},
                                          Node{.flex_direction = engine::ui::FlexDirection::Column,
                                               .margin = UiRect::px(0, 0, 0, 5)});
    ui::spawn_text(commands, column, Node{}, fmt::format("{} - {}", slot, slot_label(slot)),
                   fonts.regular, 12, Color::srgba(0.7f, 0.7f, 0.7f, 1.0f));
    for (Weapon weapon : slot_weapons(slot)) {
      const Entity entry = ui::spawn_child(
          commands, column, WeaponSelectorItem{weapon},
          Node{.margin = UiRect::px(10, 0, 0, 0), .padding = UiRect::px(10, 10, 4, 4)},
          BackgroundColor{Color::srgba(0.2f, 0.2f, 0.2f, 0.8f)}, BorderRadius::all(4));
      ui::spawn_text(commands, entry, Node{}, std::string(weapon_display_name(weapon)),
                     fonts.regular, 14, Color::white());
    }
  }
}

}  // namespace

void spawn_weapon_hud(engine::Commands& commands, const ui::hud::UiFonts& fonts) {
  spawn_selector(commands, fonts);
  // `left` puts the node's left edge at mid-screen and the -75 margin pulls it back by half of the
  // 150 px width. On a screen 1920 px wide it spans 885 to 1035; the margin has to change with the
  // width.
  commands.spawn(CurrentWeaponDisplay{},
                 Node{.position_type = PositionType::Absolute,
                      .justify_content = engine::ui::JustifyContent::Center,
                      .margin = UiRect::px(-75, 0, 0, 0),
                      .padding = UiRect::px(8, 8, 4, 4),
                      .width = px(150),
                      .left = percent(50),
                      .bottom = px(20)},
                 engine::ui::Text{.value = "Physics Gun",
                                  .font = fonts.regular,
                                  .font_size = 13,
                                  .justify = engine::ui::Justify::Center},
                 engine::ui::TextColor{Color::srgba(1, 1, 1, 0.5f)}, Visibility::Inherited);
  // update_toolgun_info_display finds this node by the marker together with Text and Visibility,
  // so all three must be present. The text can start empty because that system fills it on the
  // update that shows the panel.
  commands.spawn(ToolgunInfoDisplay{},
                 Node{.position_type = PositionType::Absolute,
                      .padding = UiRect::all(px(10)),
                      .left = px(20),
                      .bottom = px(60)},
                 engine::ui::Text{.value = "", .font = fonts.regular, .font_size = 15},
                 engine::ui::TextColor{Color::srgba(0.5f, 0.9f, 1.0f, 1.0f)},
                 BackgroundColor{Color::srgba(0, 0, 0, 0.6f)}, BorderRadius::all(6),
                 Visibility::Hidden);
}

}  // namespace client::gameplay::weapons
