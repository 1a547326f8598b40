/*
 * Reads and writes the ".packs" record as text and checks it against the files on disk. Reading
 * turns lines into a map from pack to entries, and writing does the reverse, so both must agree on
 * the tab and line rules. In both directions a pack is kept whole or dropped, because
 * pack_files_present can only check the files that the record lists.
 */
#include "src/bin/client/systems/startup_download_packs.hpp"

#include <algorithm>
#include <charconv>

#include "engine/assets/read_file.hpp"
#include "src/app_dirs/staged_file.hpp"
#include "src/bin/client/systems/startup_download_tools.hpp"

namespace client::systems {
namespace {

bool fits_a_line(std::string_view text) {
  return text.find_first_of("\t\r\n") == text.npos;
}

}  // namespace

// The first two tabs split a line, so "ui<TAB>a.png<TAB>12" gives pack "ui", file "a.png" and size
// 12.
PackContents parse_pack_contents(std::string_view text) {
  PackContents contents;
  std::vector<std::string> broken;
  for (const std::string_view line : split_lines(text)) {
    const auto first = line.find('\t');
    const auto second = first == line.npos ? line.npos : line.find('\t', first + 1);
    if (second == line.npos) continue;
    const std::string pack(line.substr(0, first));
    const std::string_view size_text = line.substr(second + 1);
    std::uint64_t size = 0;
    const auto [rest, error] =
        std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    // from_chars stops at the first non-digit, so "12x" parses as 12 and only the check of `rest`
    // rejects it. An empty or overflowing size sets `error`.
    if (error != std::errc() || rest != size_text.data() + size_text.size()) {
      broken.push_back(pack);
      continue;
    }
    contents[pack].push_back({std::string(line.substr(first + 1, second - first - 1)), size});
  }
  // Erased after the loop, because good lines of the same pack may come before or after the bad
  // one.
  for (const std::string& pack : broken) contents.erase(pack);
  return contents;
}

PackContents read_pack_contents(const std::filesystem::path& cache_dir) {
  auto bytes = engine::assets::read_file_bytes(cache_dir / kPackContentsFile);
  if (!bytes) return {};
  return parse_pack_contents(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::expected<void, std::error_code> write_pack_contents(const std::filesystem::path& cache_dir,
                                                         const PackContents& contents) {
  std::string text;
  for (const auto& [pack, entries] : contents) {
    const bool fits = fits_a_line(pack) && std::ranges::all_of(entries, [](const PackEntry& e) {
                        return fits_a_line(e.name);
                      });
    if (!fits) continue;
    for (const PackEntry& entry : entries)
      text += pack + '\t' + entry.name + '\t' + std::to_string(entry.size) + '\n';
  }
  return quarvel::app_dirs::replace_file(cache_dir / kPackContentsFile, text);
}

bool pack_files_present(const std::filesystem::path& cache_dir,
                        const std::vector<PackEntry>& entries) {
  for (const PackEntry& entry : entries) {
    const auto path = confined_destination(cache_dir, entry.name);
    std::error_code error;
    // The type is tested before the size, and `error` is read last because file_size sets it.
    if (!path || !std::filesystem::is_regular_file(*path, error) ||
        std::filesystem::file_size(*path, error) != entry.size || error)
      return false;
  }
  return true;
}

}  // namespace client::systems
