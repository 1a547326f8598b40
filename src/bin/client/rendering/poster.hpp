#pragma once
// Posters show images fetched from their URLs. Each URL is fetched once at a time, by a task on
// the I/O pool (at most net::kMaxPosterFetches at once, the rest queued); posters with a URL
// already being fetched wait for it, and a fetched image is kept by URL and shared by every poster
// with that URL. The image is decoded on the schedule's thread when its fetch is collected.

#include <cstddef>
#include <deque>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/app/task_pool.hpp"
#include "engine/ecs/entity.hpp"
#include "src/bin/client/rendering/poster_cache.hpp"
#include "src/bin/client/rendering/poster_fetch.hpp"

namespace client::rendering::poster {

// One URL's fetch, asked for by `poster`; no task while it waits for a free slot.
struct PosterFetch {
  std::string url;
  engine::Entity poster;
  std::optional<engine::Task<std::optional<PosterImageData>>> task;
  std::stop_source stop;
};

// Resource, for the whole run. The fetches live here rather than on their posters, so a poster
// despawned mid-fetch does not leave its URL in flight for ever.
struct PosterLoadingState {
  // URLs being fetched or queued for fetching.
  std::unordered_set<std::string> in_flight;
  PosterImageCache cache;
  std::vector<PosterFetch> fetches;  // in the order they were asked for
};

// On a poster whose own fetch runs.
struct PosterLoadingTask {
  std::string url;
};

// On a poster waiting for another poster's fetch of `url`.
struct PosterWaitingForImage {
  std::string url;
};

// Every frame: deals once with each poster that has a URL: textures it from the cache, lets it
// wait for a fetch of its URL, or asks for a fetch.
void start_poster_image_loading(engine::World& world);
// Every frame: collects finished fetches, decodes and caches their images and textures their
// posters; drops fetches nobody wants any more; starts queued fetches as slots free up.
void handle_poster_image_loaded(engine::World& world);
// Every frame: waiting posters take their image once it is cached, or give up when the fetch
// ended without one.
void apply_cached_images_to_waiting_posters(engine::World& world);

struct PosterPlugin {
  void build(engine::App& app) const;
};

}  // namespace client::rendering::poster
