#pragma once
// The debug view's three switches: the info overlay (F3), the world objects' boxes (B) and the
// physics outlines (F5). Kept for the whole run; leaving a game switches the boxes off.

namespace client::systems {

struct DebugState {
  bool show_overlay = false;         // the info text and the texture preview
  bool show_bounding_boxes = false;  // world-object boxes, fog particle meshes, urine debug lines
  bool show_physics_gizmos = false;  // the physics engine's debug drawing
};

}  // namespace client::systems
