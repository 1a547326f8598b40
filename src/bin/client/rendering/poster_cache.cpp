/*
 * Keeps images by URL with a running total of their pixel bytes. A counter stamped on each use
 * stands in for time, so the smallest stamp is the least recently used image.
 */
#include "src/bin/client/rendering/poster_cache.hpp"

namespace client::rendering::poster {

const engine::render::ImageHandle* PosterImageCache::use(const std::string& url) {
  auto found = entries_.find(url);
  if (found == entries_.end()) return nullptr;
  found->second.last_used = ++clock_;
  return &found->second.image;
}

void PosterImageCache::insert(
    const std::string& url, engine::render::ImageHandle image, std::size_t pixel_bytes,
    const std::function<bool(engine::render::AssetId<engine::render::Image>)>& shown) {
  Entry& entry = entries_[url];
  // A new entry starts at 0 bytes, so one formula serves both cases: replacing 400 bytes by 100
  // takes a total of 1000 to 700.
  pixel_bytes_ = pixel_bytes_ - entry.pixel_bytes + pixel_bytes;
  entry = Entry{std::move(image), pixel_bytes, ++clock_};
  while (over_bounds()) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      // The new image is exempt, since no poster shows it yet.
      if (it->first == url || shown(it->second.image.id())) continue;
      if (oldest == entries_.end() || it->second.last_used < oldest->second.last_used) oldest = it;
    }
    // Everything left is in use, so the cache stays over its bounds.
    if (oldest == entries_.end()) return;
    pixel_bytes_ -= oldest->second.pixel_bytes;
    entries_.erase(oldest);
  }
}

}  // namespace client::rendering::poster
