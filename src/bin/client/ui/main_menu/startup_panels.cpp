/*
 * Lays out the two panels of the start-up sequence, each a column of texts under one root entity.
 * The warning is spawned visible and covers its parent, while the loading panel is spawned hidden
 * and has to be revealed by other code. Nothing here updates them afterwards: the roots are
 * returned, and the parts meant to change carry marker components.
 */
#include "src/bin/client/ui/main_menu/startup_panels.hpp"

#include "engine/render/visibility.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/ui/main_menu/menu_transition.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::ui::main_menu {

using engine::Entity;
using engine::render::Visibility;
using engine::ui::AlignItems;
using engine::ui::BackgroundColor;
using engine::ui::BorderRadius;
using engine::ui::Color;
using engine::ui::FlexDirection;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::PositionType;
using engine::ui::px;
using engine::ui::UiRect;

// Absolute position and full size take the panel out of its parent's layout and stretch it over
// the whole parent. The opaque black hides what lies beneath, provided the global z-index of 200
// is the highest in use.
Entity spawn_warning_panel(engine::World& world, Entity parent, const hud::UiFonts& fonts) {
  engine::Commands& commands = world.commands();
  const Entity panel = spawn_child(commands, parent,
                                   Node{.position_type = PositionType::Absolute,
                                        .flex_direction = FlexDirection::Column,
                                        .justify_content = JustifyContent::Center,
                                        .align_items = AlignItems::Center,
                                        .width = percent(100),
                                        .height = percent(100)},
                                   BackgroundColor{Color::black()}, engine::ui::GlobalZIndex{200},
                                   Visibility::Visible, EpilepyWarningPanel{});
  // This panel has no row gap, so the bottom margins alone set the spacing: 24 px under the sign,
  // then 16, 32 and 48.
  spawn_text(commands, panel, bottom_margin(24), "\u26A0", fonts.regular, 64,
             Color::srgb(1.0f, 0.624f, 0.039f));
  spawn_text(commands, panel, bottom_margin(16), "PHOTOSENSITIVITY WARNING", fonts.medium, 34,
             Color::white());
  // Spawned from its components because it needs `Justify::Center`. The column centres the text
  // block as a whole; only the justification centres the three lines within it.
  spawn_child(commands, panel, bottom_margin(32),
              engine::ui::Text{.value = "This game contains flashing lights and visual effects\n"
                                        "that may trigger seizures in people with\n"
                                        "photosensitive epilepsy.",
                               .font = fonts.regular,
                               .font_size = 17,
                               .justify = engine::ui::Justify::Center},
              engine::ui::TextColor{palette::muted_text()});
  spawn_text(commands, panel, bottom_margin(48), "Player discretion is advised.", fonts.medium, 17,
             Color::white());
  // The palette returns its colour by value, so the lower alpha applies to this hint alone.
  Color hint = palette::muted_text();
  hint.a = 0.6f;
  spawn_text(commands, panel, Node{}, "Press any key to continue", fonts.regular, 13, hint);
  return panel;
}

// Only the width is fixed; with no height given, the panel is as tall as its content. `bar_fill`
// is taken by value and moved into the fill entity, so it must not be used after that.
Entity spawn_loading_panel(engine::World& world, Entity parent, const hud::UiFonts& fonts,
                           engine::ui::UiMaterial bar_fill) {
  engine::Commands& commands = world.commands();
  const Entity panel = spawn_child(commands, parent,
                                   Node{.position_type = PositionType::Absolute,
                                        .flex_direction = FlexDirection::Column,
                                        .align_items = AlignItems::Center,
                                        .row_gap = 16,
                                        .padding = UiRect::all(px(32)),
                                        .width = px(kLoadingPanelWidth)},
                                   BackgroundColor{palette::panel()}, BorderRadius::all(16),
                                   Visibility::Hidden, LoadingPanelContainer{});
  spawn_text(commands, panel, bottom_margin(2), "Quarvel", fonts.bold, 34, Color::white());
  spawn_text(commands, panel, bottom_margin(4), "unknown", fonts.regular, 11,
             palette::muted_text());
  spawn_text(commands, panel, bottom_margin(16), "Downloading assets...", fonts.regular, 13,
             palette::muted_text(), LoadingStatusText{});
  // A radius of 3 is half the 6 px height, which makes the ends of the bar round.
  const Entity track =
      spawn_child(commands, panel, Node{.width = percent(100), .height = px(6)},
                  BackgroundColor{palette::field()}, BorderRadius::all(3), LoadingProgressBarBg{});
  // As a child of the track, the fill measures its width against the track: it starts empty at 0
  // percent, and 50 percent would cover half of it.
  spawn_child(commands, track, Node{.width = percent(0), .height = percent(100)},
              std::move(bar_fill), BorderRadius::all(3), LoadingProgressBarFill{});
  return panel;
}

}  // namespace client::ui::main_menu
