#pragma once
// The weapon HUD spawned when a game is entered: the selector (hidden), the text naming the
// equipped weapon and the tool gun's info panel (hidden).

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::gameplay::weapons {

void spawn_weapon_hud(engine::Commands& commands, const ui::hud::UiFonts& fonts);

}  // namespace client::gameplay::weapons
