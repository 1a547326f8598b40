#include "engine/window/display.hpp"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string_view>

namespace engine::window {

namespace {

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool display_available() {
  // Asked with neither variable set, SDL's drivers print puzzling lines of their own.
  const bool chosen_driver = set("SDL_VIDEODRIVER");
  if (!chosen_driver && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // Without a display SDL falls back to its offscreen driver, which shows nothing; a driver the
  // user chose is taken as it is.
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver ? driver : "";
  const bool shows = chosen_driver || name == "x11" || name == "wayland";
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return shows;
}

}  // namespace engine::window
