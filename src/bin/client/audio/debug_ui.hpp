#pragma once
// The audio debug overlay: a small panel in the bottom-left corner, toggled with F5 while the
// cursor is captured, with four level meters (the main bus and the three game buses) and the
// volumes and loudness of each bus.

#include <unordered_map>

#include "engine/ecs/commands.hpp"
#include "engine/ecs/entity.hpp"
#include "src/bin/client/audio/debug_markers.hpp"

namespace engine {
class World;
}
namespace client::ui::hud {
struct UiFonts;
}

namespace client::audio {

struct AudioDebugRoot {};
struct AudioDebugText {};
// A level bar, showing the loudness of its bus.
struct AudioLevelMeter {
  BusType bus = BusType::Main;
};

struct AudioDebugState {
  std::unordered_map<engine::Entity, BusType> meter_buses;  // which meter belongs to which bus
  float update_timer = 0.0f;  // seconds since the display was last refreshed
  bool visible = false;
  bool monitor_attached = false;  // the main bus's meter exists
};

// The hidden panel; `setup_game` calls it on each entry into the game.
void spawn_audio_debug_ui(engine::Commands& commands, const ui::hud::UiFonts& fonts);

void handle_audio_debug_input(engine::World& world);
void update_audio_debug_visibility(engine::World& world);
void setup_main_bus_monitor(engine::World& world);
void map_loudness_nodes_to_buses(engine::World& world);
void update_audio_debug_display(engine::World& world);

// Leaving the game: back to hidden, with no meters mapped.
void cleanup_audio_debug_state(engine::World& world);

}  // namespace client::audio
