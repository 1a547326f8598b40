#pragma once

namespace engine::window {

// Whether a window can be shown here: SDL's video system starts on an X11 or Wayland display
// (or on the driver named by SDL_VIDEODRIVER). Leaves SDL as it found it.
bool display_available();

}  // namespace engine::window
