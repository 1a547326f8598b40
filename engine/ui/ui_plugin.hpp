#pragma once
// UiPlugin: the UI's resources and systems. In PreUpdate it reads the window layer's size,
// cursor, mouse button and wheel (add the window plugin first, so its events are polled before)
// and sets `Interaction`; in PostUpdate it shapes text, lays out and writes the renderer's
// `Draw2dList`.

#include "engine/app/app.hpp"

namespace engine::ui {

struct UiPlugin {
  void build(App& app) const;
};

}  // namespace engine::ui
