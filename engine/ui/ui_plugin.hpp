#pragma once
// UiPlugin: the UI's resources and systems. The window and input layers feed `UiViewport` and
// `UiPointer` in First (before this plugin's PreUpdate systems); the renderer draws the
// `Draw2dList` this plugin writes in PostUpdate.

#include "engine/app/app.hpp"

namespace engine::ui {

struct UiPlugin {
  void build(App& app) const;
};

}  // namespace engine::ui
