#pragma once
// The player list shown while Tab is held with the cursor captured: every player by name, a dot
// that tells whether their game window has focus, and their ping. The rows are rebuilt only when
// what they show changes.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/ecs/world.hpp"
#include "engine/render/image.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::ui::scoreboard {

struct ScoreboardState {
  std::uint64_t content_hash = 0;  // fingerprint of what the rows were built from
  bool visible = false;
};

// The rasterised focus icons by (name, tint as sRGB bytes, red lowest), for the whole run.
struct ScoreboardIconCache {
  std::unordered_map<std::string, std::unordered_map<std::uint32_t, engine::render::ImageHandle>>
      icons;
};

// On an icon node whose image was not there when its row was built. A failed icon is asked for
// again after a pause that doubles each time (up to a minute), not every frame.
struct FocusIconMarker {
  std::string icon_name;
  engine::ui::Color color;
  double retry_at = 0.0;  // game-clock seconds
  double retry_delay = 1.0;
};

struct ScoreboardRoot {};
struct ScoreboardContent {};

void spawn_scoreboard_ui(engine::Commands& commands, const hud::UiFonts& fonts);

// Shown while Tab is held and the cursor is captured.
void handle_scoreboard_input(engine::World& world);
void update_scoreboard_visibility(engine::World& world);
// While shown: rebuilds the rows when the players, their pings or focus changed.
void update_scoreboard_content(engine::World& world);
// Gives rows built without their icon the image once it can be had.
void load_scoreboard_icons(engine::World& world);

}  // namespace client::ui::scoreboard
