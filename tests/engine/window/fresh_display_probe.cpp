// Opens the window the way quarvel-client does, the display probed first and then the window
// plugin started, and ends at once: prints the video driver the window opened on, or why none
// opened (status 1).

#include <cstdio>

#include <SDL2/SDL.h>

#include "engine/app/app.hpp"
#include "engine/window/display.hpp"
#include "engine/window/window.hpp"
#include "engine/window/window_plugin.hpp"

int main() {
  if (auto display = engine::window::open_display(); !display) {
    std::fprintf(stderr, "%s\n", display.error().c_str());
    return 1;
  }
  engine::App app;
  app.add_plugins(engine::window::WindowPlugin{"probe", 320, 240, false});
  // The plugin keeps its window state only with a window open.
  if (!app.world().get_resource<engine::window::Window>() || !SDL_GetWindowFromID(1)) return 1;
  std::printf("%s\n", SDL_GetCurrentVideoDriver());
  return 0;
}
