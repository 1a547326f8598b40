#pragma once
// The ETag store: the version tag of each startup pack, kept between runs in ".etags" in the
// asset cache folder, one "name<TAB>tag" line per pack.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace client::systems {

using EtagStore = std::unordered_map<std::string, std::string>;

// Lines end with "\n" or "\r\n"; each splits at its first tab (later tabs belong to the tag);
// lines without a tab are dropped and a repeated name keeps its last tag.
EtagStore parse_etag_store(std::string_view text);

// The store of `cache_dir`; empty when ".etags" is missing, unreadable or not UTF-8.
EtagStore read_etag_store(const std::filesystem::path& cache_dir);

// One "name<TAB>tag" line per entry, in no particular order.
std::vector<std::string> format_etag_lines(const EtagStore& store);

// Replaces ".etags" in `cache_dir` with the store, lines joined by "\n".
std::expected<void, std::error_code> write_etag_store(const std::filesystem::path& cache_dir,
                                                      const EtagStore& store);

}  // namespace client::systems
