#pragma once
// Fetching and decoding a poster's image. The URL comes from whoever placed the poster and every
// client fetches it, so a fetch is held to tight limits: http or https only, at most 5
// redirects, 10 s to connect, 30 s for the whole transfer, 16 MiB of body; and an image larger
// than 4096 pixels on a side is refused from its header, before any pixel memory is taken (the
// sizes are in net/limits.hpp).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/render/image.hpp"
#include "engine/render/image_loader.hpp"

namespace client::rendering::poster {

inline constexpr std::chrono::seconds kPosterConnectTimeout{10};
inline constexpr std::chrono::seconds kPosterTransferTimeout{30};
inline constexpr int kMaxPosterRedirects = 5;
// Longest URL quoted in a log line.
inline constexpr std::size_t kMaxLoggedUrlBytes = 256;

// A fetched image: the URL it came from, the body and the response's content type.
struct PosterImageData {
  std::string url;
  std::string bytes;
  std::string content_type;
};

// GETs `url` within the limits above; blocks until the body is read, so it runs only on the I/O
// pool. A failure is logged and gives nothing. `stop` ends it early.
std::optional<PosterImageData> fetch_poster_image(std::string url, std::stop_token stop = {});

// JPEG when the content type says "jpeg" or "jpg", or the URL ends in ".jpg" or ".jpeg"; else
// PNG. Both tests are case-sensitive.
engine::render::ImageFileFormat poster_image_format(std::string_view content_type,
                                                    std::string_view url);

// The image in the chosen format as linear (non-sRGB) RGBA8, or the decoder's error text.
std::expected<engine::render::Image, std::string> decode_poster_image(const PosterImageData& data);

// The URL as a log line may quote it: one line, no control characters, cut to a bounded length.
std::string loggable_url(std::string_view url);

}  // namespace client::rendering::poster
