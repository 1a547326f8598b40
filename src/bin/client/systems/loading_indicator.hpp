#pragma once
// The asset loading indicator: while the client downloads the server's assets, a ring of
// eight dots spins in the bottom-right corner of the game screen above a line naming the file,
// its progress and how many more are waiting.

#include <cstddef>
#include <string>

#include "engine/ecs/world.hpp"
#include "engine/ui/font.hpp"
#include "src/bin/client/systems/asset_manager.hpp"

namespace client::systems {

// The indicator's root node.
struct LoadingThrobber {};
// One of the ring's dots, 0 to 7 clockwise from the right.
struct ThrobberSegment {
  std::size_t index = 0;
};
// The indicator's text.
struct LoadingText {};

// Resource for the whole run: where the ring's bright spot is and how fast it goes.
struct ThrobberState {
  float angle = 0.0f;  // radians
  float speed = 3.0f;  // radians per second
};

// Spawns the indicator, drawn with `font` (the game's set-up does, first of its overlays).
void spawn_loading_indicator(engine::Commands& commands, engine::ui::FontHandle font);

// "{file} ({p}%) +{n} more", "{file} ({p}%)", "Waiting... ({n} pending)" or "Loading...".
std::string loading_text(const ClientAssetManager& manager);
// The alpha of dot `index` while the bright spot is at `angle`.
float throbber_alpha(float angle, std::size_t index);

// Systems, every frame in game.
void update_loading_text(engine::World& world);
void animate_throbber(engine::World& world);
void update_throbber_visibility(engine::World& world);

}  // namespace client::systems
