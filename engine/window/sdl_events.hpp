#pragma once

#include <SDL2/SDL_events.h>

namespace engine {
class App;
class World;
}  // namespace engine

namespace engine::window {

/// Registers the window and input resources and messages.
void add_input_types(App& app);

/// Starts a frame's input: what went down or up last frame is forgotten.
void begin_input_frame(World& world);

/// Turns one SDL event into resource changes and messages. Works without a window, so tests can
/// feed made-up events.
void handle_sdl_event(World& world, const SDL_Event& event);

}  // namespace engine::window
