#pragma once
// The spawn menu's preview images and the work on them: the items waiting for a preview, the
// render in progress and the finished images. Images are kept by the item's look (its kind, and
// for a server asset its id and file name), so a list that changes under the menu never shows
// one item's picture on another.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/render/image.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/protocol/world_object_records.hpp"

namespace client::rendering::model_preview {

// Frames the camera draws a ready model before its image is kept: the frame that made it ready
// draws it, so one is enough and 200 items take about 200 frames.
inline constexpr std::uint32_t kPreviewDrawFrames = 1;
// Frames a model's scene may take to load and be placed on the preview layer.
inline constexpr std::uint32_t kPreviewLoadFrames = 15;

struct PreviewRequest {
  quarvel::protocol::WorldObjectType object_type;
  std::uint64_t look = 0;
  std::size_t item_index = 0;  // the catalogue index when queued, for the log
};

struct PreviewRender {
  std::optional<quarvel::protocol::AssetId> asset_with_model;  // drawn with the asset's own model
  engine::render::ImageHandle image;
  std::optional<systems::SceneHandle> scene;  // none for the generated meshes
  engine::Entity model;
  std::uint64_t look = 0;
  std::size_t item_index = 0;
  std::uint32_t frames_left = kPreviewDrawFrames;
  std::uint32_t load_frames_left = kPreviewLoadFrames;
  bool scene_ready = true;
  bool ready_logged = false;
};

// Resource; emptied when a game is left.
struct ModelPreviews {
  std::vector<PreviewRequest> queue;  // taken from the end
  std::optional<PreviewRender> current;
  std::unordered_map<std::uint64_t, engine::render::ImageHandle> previews;  // by look
  std::unordered_set<std::uint64_t> model_rendered;  // looks drawn with the asset's own model
  // What the last queueing pass saw: the catalogue and the cached assets.
  std::optional<std::uint64_t> last_catalogue;
  std::optional<std::uint64_t> last_available;

  // Forgets everything; a model being drawn stays in the world until the next render's
  // clean-up.
  void clear() { *this = ModelPreviews{}; }
  // The finished image of an item with `look`, if any.
  const engine::render::ImageHandle* preview_of(std::uint64_t look) const {
    auto found = previews.find(look);
    return found == previews.end() ? nullptr : &found->second;
  }
};

}  // namespace client::rendering::model_preview
