#pragma once
// Decoded poster images by URL, shared by every poster with that URL. The cache is bounded:
// past kMaxCachedPosterImages images or kMaxCachedPosterPixelBytes of pixels the least recently
// used image goes first, but never one that a poster still shows (bounds in net/limits.hpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/render/image.hpp"
#include "src/bin/client/net/limits.hpp"

namespace client::rendering::poster {

class PosterImageCache {
 public:
  bool contains(const std::string& url) const { return entries_.contains(url); }
  // The image of `url`, now the most recently used; nullptr when it is not cached.
  const engine::render::ImageHandle* use(const std::string& url);
  // Caches `image` of `pixel_bytes` under `url` (replacing an earlier one), then evicts the least
  // recently used images for which `shown` is false until the bounds hold again, or no image
  // may go.
  void insert(const std::string& url, engine::render::ImageHandle image, std::size_t pixel_bytes,
              const std::function<bool(engine::render::AssetId<engine::render::Image>)>& shown);

  std::size_t size() const { return entries_.size(); }
  std::size_t pixel_bytes() const { return pixel_bytes_; }

 private:
  struct Entry {
    engine::render::ImageHandle image;
    std::size_t pixel_bytes = 0;
    std::uint64_t last_used = 0;
  };
  bool over_bounds() const {
    return entries_.size() > net::kMaxCachedPosterImages ||
           pixel_bytes_ > net::kMaxCachedPosterPixelBytes;
  }

  std::unordered_map<std::string, Entry> entries_;
  std::size_t pixel_bytes_ = 0;
  std::uint64_t clock_ = 0;
};

}  // namespace client::rendering::poster
