/*
 * Keeps the packs' ETags between runs in a text file in the cache folder, one "name, tab, tag"
 * line per pack, with reading and writing as mirror images of each other.
 */
#include "src/bin/client/systems/startup_download_etags.hpp"

#include <fstream>
#include <sstream>

#include "engine/text/utf8.hpp"
#include "src/app_dirs/staged_file.hpp"
#include "src/bin/client/systems/startup_download_tools.hpp"

namespace client::systems {

EtagStore parse_etag_store(std::string_view text) {
  EtagStore store;
  for (const std::string_view line : split_lines(text)) {
    // Splits at the first tab, so a tag may contain tabs but a name may not. Lines without a tab
    // are skipped, and the last of several lines for one name wins.
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    store.insert_or_assign(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
  }
  return store;
}

// A missing, unreadable or non-UTF-8 file gives an empty store, which costs new downloads but does
// not stop the run.
EtagStore read_etag_store(const std::filesystem::path& cache_dir) {
  std::ifstream file(cache_dir / kEtagStoreFile, std::ios::binary);
  if (!file) return {};
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return {};
  const std::string text = std::move(contents).str();
  if (!engine::text::is_valid_utf8(text)) {
    return {};
  }
  return parse_etag_store(text);
}

std::vector<std::string> format_etag_lines(const EtagStore& store) {
  std::vector<std::string> lines;
  lines.reserve(store.size());
  for (const auto& [name, tag] : store) lines.push_back(name + '\t' + tag);
  return lines;
}

std::expected<void, std::error_code> write_etag_store(const std::filesystem::path& cache_dir,
                                                      const EtagStore& store) {
  std::string text;
  for (const std::string& line : format_etag_lines(store)) {
    // Line breaks go between lines only, so an empty store gives an empty file.
    if (!text.empty()) text += '\n';
    text += line;
  }
  return quarvel::app_dirs::replace_file(cache_dir / kEtagStoreFile, text);
}

}  // namespace client::systems
