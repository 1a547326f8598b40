#pragma once

#include <expected>
#include <optional>
#include <string>

namespace engine::window {

// Starts SDL's video system on the desktop's display (X11 or Wayland, or the driver named by
// SDL_VIDEODRIVER) and keeps it started for the window to come: started a second time after a
// quit, SDL can land on its offscreen driver (a fresh X server resets when its last client
// leaves). Returns the driver's name, or a sentence naming the display that could not be opened.
std::expected<std::string, std::string> open_display();

// Asks SDL for the native driver on a Wayland desktop (SDL 2 would take XWayland), unless the
// user chose one.
void prefer_native_video_driver();

// Why the running video driver cannot serve, naming the display asked for; none when it shows
// windows to a person: x11 and wayland do, SDL's offscreen and dummy drivers do not, and a driver
// the user chose is taken as it is.
std::optional<std::string> unusable_video_driver();

// Why no window can be shown, naming the display asked for, e.g. "cannot open a window on
// DISPLAY=:5: SDL offers only its offscreen driver there".
std::string no_window_reason(const std::string& cause);

}  // namespace engine::window
