#pragma once
// Pictures of the spawnable items for the spawn menu, drawn in the running game one item at a
// time: the item's model at the world origin on render layer 1, an off-screen camera that sees
// only that layer drawing it into a fresh 128 x 128 image, and the image kept as the item's
// preview once drawn.

#include <cstdint>

#include "engine/ecs/world.hpp"
#include "src/bin/client/rendering/model_preview_store.hpp"

namespace client::rendering::model_preview {

// The layer that only the preview camera sees.
inline constexpr unsigned kPreviewLayer = 1;
inline constexpr std::uint32_t kPreviewSize = 128;

// Markers: the off-screen camera, its two lights, and the root of the model being drawn.
struct PreviewCamera {};
struct PreviewLight {};
struct PreviewModel {};

// On entering the game: the (inactive) camera and its two lights, which leave with it.
void setup_preview_camera(engine::World& world);
// Queues the catalogue's items that need a preview, when the catalogue or the cached assets
// changed.
void queue_model_previews(engine::World& world);
// With nothing in progress: spawns the last queued item's model (after removing one that a
// game's end left) and points the camera at it.
void start_preview_render(engine::World& world);
// Waits for the model's scene to be placed on the preview layer, lets the camera draw, then
// keeps the image and cleans up.
void finalize_preview_render(engine::World& world);
// Puts what the scene loader spawns below a preview model on the preview layer.
void propagate_preview_render_layers(engine::World& world);

}  // namespace client::rendering::model_preview
