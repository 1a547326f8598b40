#pragma once
// The in-game status and version lines: spawned on entering the game, kept current every frame,
// removed with the rest of the game's UI roots on leaving it.

#include <string_view>

#include "engine/ecs/world.hpp"

namespace client::ui::hud {

// Markers of the two text lines.
struct StatusText {};
struct VersionText {};

// This client's version in the version line.
inline constexpr std::string_view kClientVersion = "unknown";

// Loads the UI fonts into `UiFonts` and spawns the two lines.
void setup_ui(engine::World& world);
// The status line shows `ClientState`'s status text.
void update_ui(engine::World& world);
// "Client: unknown | Server: <version>" ("connecting..." until the welcome).
void update_version_text(engine::World& world);
// Despawns the lines and the other game UI roots this module owns.
void cleanup_game_ui(engine::World& world);

// Run condition: some UI node with an interaction state is hovered or pressed.
bool any_button_hovered(const engine::World& world);

}  // namespace client::ui::hud
