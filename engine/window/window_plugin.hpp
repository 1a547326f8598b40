#pragma once

#include <cstdint>
#include <string>

namespace engine {
class App;
class World;
}  // namespace engine

namespace engine::window {

/// Opens the window (on X11 or Wayland, as the desktop offers), turns its events into input
/// resources and messages in PreUpdate, applies title, cursor and VSync changes, and replaces the
/// app's runner with one driven by the window's event loop. Closing the window ends the app with
/// status 0; when no window can be opened the app ends with status 1 after its first frame. Add it
/// before the render plugin's first frame so the renderer draws into the window.
struct WindowPlugin {
  std::string title = "quarvel-client";
  std::uint32_t width = 1280;  ///< logical pixels
  std::uint32_t height = 720;
  bool vsync = true;
  void build(App& app) const;
};

/// System (PreUpdate): polls the window system's events.
void poll_window_events(World& world);

/// System (Last): applies changes of the `Window` resource to the real window.
void apply_window_settings(World& world);

/// The runner: one frame per pass of the event loop until an exit is requested.
int run_windowed(App& app);

}  // namespace engine::window
