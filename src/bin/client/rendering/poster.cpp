/*
 * Turns poster URLs into textures in three steps that share PosterLoadingState. The first step
 * looks at each new poster and textures it from the cache, marks it as waiting, or queues a fetch.
 * The second collects finished fetches on the schedule's thread, caches the decoded image and
 * fills the freed slots. The third serves the waiting posters. A URL stays in `in_flight` from the
 * moment it is queued until its fetch ends or is dropped, and waiting posters read "neither cached
 * nor in flight" as failure, so each way out of a fetch must erase it there.
 */
#include "src/bin/client/rendering/poster.hpp"

#include <algorithm>

#include "engine/log/log.hpp"
#include "engine/render/components.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/net/world_objects.hpp"

namespace client::rendering::poster {
namespace {

constexpr std::string_view kLog = "client::rendering::poster";

using engine::render::ImageHandle;
using engine::render::MeshMaterial3d;
using engine::render::StandardMaterial;

// Gives the poster's own material the image at full colour; false when the material is gone.
bool show_image(engine::World& world, const MeshMaterial3d& material, const ImageHandle& image) {
  // The material is looked up by handle each time, because it may have been removed while the
  // fetch ran.
  StandardMaterial* look =
      world.resource_mut<engine::render::Assets<StandardMaterial>>()->get_mut(material.handle);
  if (!look) return false;
  look->base_color_texture = image;
  // White leaves the texture's own colours unchanged, since the base colour multiplies the
  // texture.
  look->base_color = glm::vec4(1.0f);
  return true;
}

// Compares URLs as exact text, so two spellings of one address count as two images.
bool someone_waits_for(engine::World& world, const std::string& url) {
  for (auto [waiting] : world.query<const PosterWaitingForImage>()) {
    if (waiting.url == url) return true;
  }
  return false;
}

// Whether a poster still shows the image: the cache keeps such images.
bool poster_shows(engine::World& world, engine::render::AssetId<engine::render::Image> image) {
  // Walks the posters' materials rather than a usage count, so nothing has to be kept up to date
  // when a poster is despawned. The cache calls this for its eviction candidates, which makes the
  // cost posters times images, but only while the cache is over its bounds.
  const auto& materials = world.resource<engine::render::Assets<StandardMaterial>>();
  for (auto [material] : world.query<const MeshMaterial3d, engine::With<net::PosterObject>>()) {
    const StandardMaterial* look = materials.get(material.handle);
    if (look && look->base_color_texture && look->base_color_texture->id() == image) return true;
  }
  return false;
}

// Gives the fetch its task, which is also what marks it as running and no longer queued.
void start_fetch(PosterFetch& fetch, engine::TaskPool& io) {
  engine::log::info(kLog, "Starting to load poster image from: {}", loggable_url(fetch.url));
  // The task owns a copy of the URL and a stop token, never a reference to `fetch`, because the
  // fetches move about inside their vector while the task runs on another thread.
  fetch.task = io.spawn(
      [url = fetch.url, dropped = fetch.stop.get_token()](std::stop_token shutdown) mutable {
        // The HTTP client takes one stop token but there are two reasons to stop: the pool shuts
        // down or the poster is dropped. Both callbacks feed this one source, and they must
        // outlive the blocking call below.
        std::stop_source stop;
        std::stop_callback on_shutdown(shutdown, [&] { stop.request_stop(); });
        std::stop_callback on_drop(dropped, [&] { stop.request_stop(); });
        return fetch_poster_image(std::move(url), stop.get_token());
      });
}

// A fetch whose poster is gone and that no other poster waits for is stopped, and its URL is
// free again for the next poster that shows it.
void drop_unwanted_fetches(engine::World& world, PosterLoadingState& state) {
  // If the asking poster is gone but another waits for the URL, the fetch goes on. Its image then
  // only enters the cache, from where the waiting poster takes it.
  std::erase_if(state.fetches, [&](PosterFetch& fetch) {
    if (world.has<net::PosterObject>(fetch.poster) || someone_waits_for(world, fetch.url))
      return false;
    fetch.stop.request_stop();
    state.in_flight.erase(fetch.url);
    engine::log::info(kLog, "Dropped the fetch of poster image {}: no poster waits for it",
                      loggable_url(fetch.url));
    return true;
  });
}

void start_queued_fetches(engine::World& world, PosterLoadingState& state) {
  // Finished tasks not yet collected still count as running. With a cap of 4 and 3 tasks held, one
  // queued fetch would start and the next would stay queued.
  auto running = static_cast<std::size_t>(
      std::count_if(state.fetches.begin(), state.fetches.end(),
                    [](const PosterFetch& fetch) { return fetch.task.has_value(); }));
  for (PosterFetch& fetch : state.fetches) {
    if (running >= net::kMaxPosterFetches) return;
    if (fetch.task) continue;
    start_fetch(fetch, *world.resource<engine::TaskPools>().io);
    ++running;
  }
}

void use_fetched_image(engine::World& world, PosterLoadingState& state, engine::Entity poster,
                       PosterImageData& data) {
  engine::log::info(kLog, "Loaded poster image from {}, {} bytes", loggable_url(data.url),
                    data.bytes.size());
  // Erased before decoding, so that a broken image also releases its URL and the waiting posters
  // can give up.
  state.in_flight.erase(data.url);
  auto image = decode_poster_image(data);
  if (!image) {
    engine::log::warn(kLog, "Failed to decode poster image from {}: {}", loggable_url(data.url),
                      image.error());
    return;
  }
  // Read before the image is moved into the assets, after which its pixels are gone from here.
  const std::size_t pixel_bytes = image->pixels.size();
  const ImageHandle handle =
      world.resource_mut<engine::render::Assets<engine::render::Image>>()->add(std::move(*image));
  state.cache.insert(data.url, handle, pixel_bytes,
                     [&](auto id) { return poster_shows(world, id); });
  // The poster may have been despawned or lost its material during the fetch; the image stays
  // cached all the same.
  const auto* object = world.get<net::PosterObject>(poster);
  const auto* material = world.get<MeshMaterial3d>(poster);
  if (object && material && show_image(world, *material, handle))
    engine::log::info(kLog, "Applied texture to poster: {}", loggable_url(object->url));
}

// Expects a fetch whose task exists and is finished, already taken out of `state.fetches`.
void finish_fetch(engine::World& world, PosterLoadingState& state, PosterFetch& fetch) {
  if (world.has<PosterLoadingTask>(fetch.poster))
    world.commands().entity(fetch.poster).remove<PosterLoadingTask>();
  std::optional<PosterImageData>* result = fetch.task->poll();
  // Two layers can be empty: the task gave no result, or it ran and the fetch itself failed.
  if (!result || !*result) {
    state.in_flight.erase(fetch.url);
    engine::log::warn(kLog, "Failed to load poster image for entity {}", fetch.poster);
    return;
  }
  use_fetched_image(world, state, fetch.poster, **result);
}

}  // namespace

void start_poster_image_loading(engine::World& world) {
  auto state = world.resource_mut<PosterLoadingState>();
  bool asked = false;
  for (auto [entity, poster, material] :
       world.query<engine::Entity, net::PosterObject, const MeshMaterial3d,
                   engine::Without<PosterLoadingTask>, engine::Without<PosterWaitingForImage>>()) {
    if (poster->image_requested || poster->url.empty()) continue;
    // Set before the outcome is known, so a poster whose fetch fails is not asked for again every
    // frame.
    poster->image_requested = true;
    const std::string& url = poster->url;
    if (const ImageHandle* cached = state->cache.use(url)) {
      if (show_image(world, material, *cached))
        engine::log::info(kLog, "Applied cached texture to poster: {}", loggable_url(url));
    } else if (state->in_flight.contains(url)) {
      world.commands().entity(entity).insert(PosterWaitingForImage{url});
    } else {
      // Recorded at once, so a second poster with the same URL later in this very loop takes the
      // waiting branch instead of starting another fetch.
      state->in_flight.insert(url);
      state->fetches.push_back(PosterFetch{url, entity, std::nullopt, {}});
      world.commands().entity(entity).insert(PosterLoadingTask{url});
      asked = true;
    }
  }
  if (asked) start_queued_fetches(world, *state);
}

void handle_poster_image_loaded(engine::World& world) {
  auto state = world.resource_mut<PosterLoadingState>();
  if (state->fetches.empty()) return;
  // Dropping comes first, so that a finished image nobody wants is not decoded and its slot is
  // free for the queue below.
  drop_unwanted_fetches(world, *state);
  for (std::size_t i = 0; i < state->fetches.size();) {
    if (!state->fetches[i].task || !state->fetches[i].task->is_finished()) {
      ++i;
      continue;
    }
    PosterFetch fetch = std::move(state->fetches[i]);
    // Erasing moves the next fetch to index `i`, which is why `i` does not advance here.
    state->fetches.erase(state->fetches.begin() + static_cast<std::ptrdiff_t>(i));
    finish_fetch(world, *state, fetch);
  }
  start_queued_fetches(world, *state);
}

void apply_cached_images_to_waiting_posters(engine::World& world) {
  auto state = world.resource_mut<PosterLoadingState>();
  for (auto [entity, waiting, material] :
       world.query<engine::Entity, const PosterWaitingForImage, const MeshMaterial3d>()) {
    if (const ImageHandle* cached = state->cache.use(waiting.url)) {
      if (show_image(world, material, *cached))
        engine::log::info(kLog, "Applied cached texture to waiting poster: {}",
                          loggable_url(waiting.url));
      world.commands().entity(entity).remove<PosterWaitingForImage>();
    } else if (!state->in_flight.contains(waiting.url)) {
      world.commands().entity(entity).remove<PosterWaitingForImage>();
      engine::log::warn(kLog, "Poster image load failed for waiting poster: {}",
                        loggable_url(waiting.url));
    }
  }
}

void PosterPlugin::build(engine::App& app) const {
  app.init_resource<PosterLoadingState>();
  app.add_systems(engine::Update,
                  engine::systems<start_poster_image_loading, handle_poster_image_loaded,
                                  apply_cached_images_to_waiting_posters>());
}

}  // namespace client::rendering::poster
