#pragma once
// The requests of the startup asset download and the naming rules for its entries.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/http/client.hpp"

namespace client::systems {

// The download's own records in the cache folder.
inline constexpr std::string_view kEtagStoreFile = ".etags";
inline constexpr std::string_view kPackContentsFile = ".packs";

struct FetchedFile {
  std::string body;
  // The response's "etag", else its "last-modified", else nothing.
  std::optional<std::string> tag;
};

// GET of `url`; errors read "HTTP request failed: ..." or "Failed to read response: ...".
std::expected<FetchedFile, std::string> fetch_url(const std::string& url,
                                                  const engine::http::Options& options = {});

// HEAD of `url`: true when the host's "etag" (else "last-modified") equals `stored_tag`; a
// response with neither counts as changed. Errors read "HEAD request failed: ...".
std::expected<bool, std::string> check_etag(const std::string& url, const std::string& stored_tag,
                                            const engine::http::Options& options = {});

// The lines of a text file: "\n" and "\r\n" both end a line; no empty line follows a last "\n".
std::vector<std::string_view> split_lines(std::string_view text);

// The entry names of a startup list: lines trimmed, blank ones and "#" comments dropped.
std::vector<std::string> parse_startup_list(std::string_view text);

// `host` + "/quarvel/" + `name`, each segment of the name percent-encoded ("/" kept).
std::string startup_entry_url(std::string_view host, std::string_view name);

// Where the entry `name` lands below `cache_dir`; nothing for a name that could leave the
// folder, that names the folder itself, or that would take the place of the download's records
// or of a file or folder being written (which would be replaced or removed under it).
std::optional<std::filesystem::path> confined_destination(const std::filesystem::path& cache_dir,
                                                          std::string_view name);

}  // namespace client::systems
