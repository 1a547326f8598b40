#include "engine/window/display.hpp"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string_view>
#include <utility>

namespace engine::window {

namespace {

const char* set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// "DISPLAY=:5", "WAYLAND_DISPLAY=wayland-0 or DISPLAY=:0": the displays SDL was asked to use.
std::string displays_named() {
  std::string named;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = set(variable);
    if (!value) continue;
    if (!named.empty()) named += " or ";
    named += std::string(variable) + "=" + value;
  }
  return named;
}

}  // namespace

void prefer_native_video_driver() {
  if (set("WAYLAND_DISPLAY") && !SDL_GetHint(SDL_HINT_VIDEODRIVER))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
}

std::optional<std::string> unusable_video_driver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver ? driver : "";
  if (set("SDL_VIDEODRIVER") || name == "x11" || name == "wayland") return std::nullopt;
  return no_window_reason("SDL offers only its " + std::string(name) + " driver there");
}

std::string no_window_reason(const std::string& cause) {
  const std::string named = displays_named();
  return (named.empty() ? std::string("cannot open a window")
                        : "cannot open a window on " + named) +
         ": " + cause;
}

std::expected<std::string, std::string> open_display() {
  // Asked with neither variable set, SDL's drivers print puzzling lines of their own.
  if (!set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
    return std::unexpected("no display found (set DISPLAY or WAYLAND_DISPLAY)");
  prefer_native_video_driver();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return std::unexpected(no_window_reason(SDL_GetError()));
  if (auto unusable = unusable_video_driver()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return std::unexpected(std::move(*unusable));
  }
  // Kept started: the window's own start of the video system finds it running. Pinned too, so
  // a later start takes this driver or fails rather than fall back.
  std::string driver = SDL_GetCurrentVideoDriver();
  SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
  return driver;
}

}  // namespace engine::window
