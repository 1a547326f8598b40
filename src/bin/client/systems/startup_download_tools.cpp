/*
 * Fetches startup files, asks whether a stored copy is still current, and turns listed names into
 * URLs and cache paths. Fetching and checking take the version tag through the same helper, so a
 * stored tag is compared with one chosen the same way. Failed requests come back as text with a
 * prefix telling the stage.
 */
#include "src/bin/client/systems/startup_download_tools.hpp"

#include <fmt/format.h>

#include "src/app_dirs/app_dirs.hpp"
#include "src/app_dirs/staged_file.hpp"

namespace client::systems {
namespace {

// The etag wins when both headers are present. If a host switches from one header to the other,
// the stored tag no longer matches and the file counts as changed.
std::optional<std::string> version_tag(const engine::http::Response& response) {
  if (auto etag = response.etag()) return std::string(*etag);
  if (auto modified = response.last_modified()) return std::string(*modified);
  return std::nullopt;
}

bool broke_off_in_body(engine::http::ErrorKind kind) {
  return kind == engine::http::ErrorKind::BodyRead || kind == engine::http::ErrorKind::BodyTooLarge;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::expected<FetchedFile, std::string> fetch_url(const std::string& url,
                                                  const engine::http::Options& options) {
  auto response = engine::http::get(url, options);
  if (!response) {
    const char* prefix = broke_off_in_body(response.error().kind) ? "Failed to read response: "
                                                                  : "HTTP request failed: ";
    return std::unexpected(prefix + response.error().message);
  }
  return FetchedFile{std::move(response->body), version_tag(*response)};
}

std::expected<bool, std::string> check_etag(const std::string& url, const std::string& stored_tag,
                                            const engine::http::Options& options) {
  auto response = engine::http::head(url, options);
  if (!response) return std::unexpected("HEAD request failed: " + response.error().message);
  const auto tag = version_tag(*response);
  return tag && *tag == stored_tag;
}

// The views point into `text`, which must outlive them. "a\r\n\nb" gives "a", "" and "b", and only
// one "\r" is taken off each line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> parse_startup_list(std::string_view text) {
  std::vector<std::string> entries;
  for (const std::string_view raw : split_lines(text)) {
    const std::string_view line = trim(raw);
    if (!line.empty() && !line.starts_with('#')) entries.emplace_back(line);
  }
  return entries;
}

std::string startup_entry_url(std::string_view host, std::string_view name) {
  while (host.ends_with('/')) host.remove_suffix(1);
  std::string url = fmt::format("{}/quarvel/", host);
  for (const char c : name) {
    // Without the cast a byte above 0x7F could be negative and format with a minus sign. "a b/é"
    // in UTF-8 becomes "a%20b/%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || is_unreserved(byte)) {
      url.push_back(c);
    } else {
      url += fmt::format("%{:02X}", byte);
    }
  }
  return url;
}

std::optional<std::filesystem::path> confined_destination(const std::filesystem::path& cache_dir,
                                                          std::string_view name) {
  auto path = quarvel::app_dirs::normalize_path(cache_dir, name);
  // The folder goes through the same normalisation as the entry, so the two paths can be compared
  // and subtracted.
  const auto folder = quarvel::app_dirs::normalize_path(cache_dir, "");
  if (!path || *path == folder) return std::nullopt;
  const std::filesystem::path relative = path->lexically_relative(*folder);
  // Compares the whole relative path, so only the records directly in the folder are reserved and
  // "sub/.etags" is allowed.
  if (relative == kEtagStoreFile || relative == kPackContentsFile) return std::nullopt;
  // Every part is tested, so a name inside a staging folder is refused too. Only the relative path
  // is looked at, because extract_zip also passes its own staging folder as `cache_dir`.
  for (const std::filesystem::path& part : relative)
    if (quarvel::app_dirs::is_staging_name(part.native())) return std::nullopt;
  return path;
}

}  // namespace client::systems
