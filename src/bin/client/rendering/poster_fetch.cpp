/*
 * Downloads a poster's image in a blocking call meant for a worker thread, and later decodes the
 * bytes in a separate step. Between the two, PosterImageData carries the body together with the
 * URL and content type, from which the decoder picks the format.
 */
#include "src/bin/client/rendering/poster_fetch.hpp"

#include <span>

#include "engine/http/client.hpp"
#include "engine/log/log.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/ui/field_text.hpp"

namespace client::rendering::poster {
namespace {

constexpr std::string_view kLog = "client::rendering::poster";

}  // namespace

std::string loggable_url(std::string_view url) {
  // URLs come from other people's posters, so they pass through here before they reach a log line.
  return ui::single_line_text(url, kMaxLoggedUrlBytes);
}

std::optional<PosterImageData> fetch_poster_image(std::string url, std::stop_token stop) {
  engine::http::Options options;
  options.connect_timeout = kPosterConnectTimeout;
  options.total_timeout = kPosterTransferTimeout;
  options.max_body_bytes = net::kMaxPosterBodyBytes;
  options.max_redirects = kMaxPosterRedirects;
  options.stop = std::move(stop);
  auto response = engine::http::get(url, options);
  if (!response) {
    // Cancelling is an expected end and is logged as information; the other errors are warnings.
    if (response.error().kind == engine::http::ErrorKind::Cancelled) {
      // Nobody wants the image any more, or the program is ending.
      engine::log::info(kLog, "Stopped fetching poster image from {}", loggable_url(url));
    } else if (response.error().kind == engine::http::ErrorKind::BodyRead) {
      engine::log::warn(kLog, "Failed to read poster image data from {}: {}", loggable_url(url),
                        response.error().message);
    } else {
      engine::log::warn(kLog, "Failed to fetch poster image from {}: {}", loggable_url(url),
                        response.error().message);
    }
    return std::nullopt;
  }
  const std::optional<std::string_view> type = response->headers.find("content-type");
  // The URL is moved only here, after the log lines that quote it. A response without a content
  // type counts as PNG unless its URL says JPEG.
  return PosterImageData{std::move(url), std::move(response->body),
                         std::string(type.value_or("image/png"))};
}

engine::render::ImageFileFormat poster_image_format(std::string_view content_type,
                                                    std::string_view url) {
  using engine::render::ImageFileFormat;
  if (content_type.find("jpeg") != std::string_view::npos ||
      content_type.find("jpg") != std::string_view::npos)
    return ImageFileFormat::Jpeg;
  // The URL can overrule the content type: "image/png" from "a.jpg" is read as JPEG. With a query,
  // as in "a.jpg?x=1", the ending no longer matches and the content type alone decides.
  if (url.ends_with(".jpg") || url.ends_with(".jpeg")) return ImageFileFormat::Jpeg;
  return ImageFileFormat::Png;
}

std::expected<engine::render::Image, std::string> decode_poster_image(const PosterImageData& data) {
  // A view of the body without a copy, so `data` must stay alive until decoding ends.
  const std::span<const std::uint8_t> bytes(
      reinterpret_cast<const std::uint8_t*>(data.bytes.data()), data.bytes.size());
  return engine::render::decode_image_as(bytes, poster_image_format(data.content_type, data.url),
                                         false, net::kMaxPosterImageSide);
}

}  // namespace client::rendering::poster
