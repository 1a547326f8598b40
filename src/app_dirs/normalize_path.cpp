/*
 * Turns a base folder and a relative name into one path without dots, or refuses it. The name is
 * screened as text first, then base and joined path go through the same rebuild so that is_under
 * compares like with like.
 */
#include "src/app_dirs/app_dirs.hpp"

#include "src/app_dirs/detail.hpp"

#include <vector>

namespace quarvel::app_dirs {
namespace fs = std::filesystem;

namespace {

// Lexical rebuild: "." dropped, ".." pops (nothing to pop fails), empty pieces skipped.
std::optional<fs::path> rebuild(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path.relative_path()) {
    if (part.empty() || part == ".") {
      continue;
    } else if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  fs::path result = path.root_path();
  for (const fs::path& part : parts) result /= part;
  return result;
}

}  // namespace

std::optional<fs::path> normalize_path(const fs::path& base, std::string_view name) {
  // This refuses "a..b" as well as "../x"; a ".." can still reach rebuild through `base`.
  if (name.find("..") != std::string_view::npos) return std::nullopt;
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return std::nullopt;
  // Refuses drive forms such as "C:x", on any platform.
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;

  auto joined = rebuild(name.empty() ? base : base / fs::path(name));
  auto rebuilt_base = rebuild(base);
  if (!joined || !rebuilt_base || !detail::is_under(*joined, *rebuilt_base)) return std::nullopt;
  return joined;
}

}  // namespace quarvel::app_dirs
