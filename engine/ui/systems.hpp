#pragma once
// The UI's per-frame systems, in the order UiPlugin runs them in PostUpdate.

#include "engine/ecs/world.hpp"

namespace engine::ui {

// Shapes every new or changed `Text` into its `ComputedText` (all of them after fonts change).
void update_ui_text(World& world);
// Mirrors UI nodes into the layout tree, lays out what changed over the viewport's logical
// size, and writes `ComputedNode` and the `UiStack` draw order.
void update_ui_layout(World& world);
// Rebuilds the renderer's `Draw2dList` from the UI when anything visible changed.
void update_ui_draw_list(World& world);

}  // namespace engine::ui
