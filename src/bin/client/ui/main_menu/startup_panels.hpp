#pragma once
// The start-up sequence's two panels: the full-window photosensitivity warning and the loading
// panel with its status line and progress bar.

#include "engine/ecs/world.hpp"
#include "engine/ui/components.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::ui::main_menu {

// The loading panel's width, which the cross-fade also gives the connect panel.
inline constexpr float kLoadingPanelWidth = 380.0f;

// Each builds its panel as the last child of `parent` (through the world's command queue) and
// returns the panel's root.
engine::Entity spawn_warning_panel(engine::World& world, engine::Entity parent,
                                   const hud::UiFonts& fonts);
// `bar_fill` draws the progress bar's fill.
engine::Entity spawn_loading_panel(engine::World& world, engine::Entity parent,
                                   const hud::UiFonts& fonts, engine::ui::UiMaterial bar_fill);

}  // namespace client::ui::main_menu
