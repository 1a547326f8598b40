/*
 * Decides whether a path may be written, by comparing real locations instead of spellings. The
 * candidate and each app folder go through the same resolve step, then is_under compares them by
 * component. Any failure to resolve the candidate counts as a refusal. The answer describes the
 * file system at the time of the call, so links changed afterwards are not covered.
 */
#include "src/app_dirs/app_dirs.hpp"
#include "src/app_dirs/detail.hpp"

#include <algorithm>
#include <vector>

namespace quarvel::app_dirs {
namespace fs = std::filesystem;

namespace {

bool has_parent_reference(const fs::path& path) {
  // Compares whole components, so "a..b" passes and "a/../b" does not. It must run before resolve,
  // whose lexical normalisation would drop "link/.." without following the link.
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// The canonical form of the deepest ancestor that exists (a dangling symbolic link counts as
// existing, and then fails), with the missing rest appended. The rest cannot hold links,
// since none of it exists.
std::optional<fs::path> resolve(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error).lexically_normal();
  if (error) return std::nullopt;

  fs::path existing = absolute;
  std::vector<fs::path> missing;
  while (true) {
    fs::file_status status = fs::symlink_status(existing, error);
    if (!error && fs::exists(status)) break;
    // Only absence lets the walk go up; other errors, such as denied permission, leave the
    // location unknown and refuse the path.
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory)
      return std::nullopt;
    // Stops at the root, whose parent is itself, so the loop ends.
    if (!existing.has_relative_path()) return std::nullopt;
    missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
  fs::path resolved = fs::canonical(existing, error);
  if (error) return std::nullopt;
  // Names were collected deepest first. If only /c exists, /c/quarvel/x gives x, quarvel, which
  // are appended in reverse.
  for (auto part = missing.rbegin(); part != missing.rend(); ++part)
    if (!part->empty()) resolved /= *part;
  return resolved;
}

}  // namespace

bool detail::is_under(const fs::path& path, const fs::path& dir) {
  auto path_part = path.begin();
  for (const fs::path& dir_part : dir) {
    if (dir_part.empty()) continue;  // a trailing separator
    while (path_part != path.end() && path_part->empty()) ++path_part;
    // Running out of path first means it is an ancestor of dir, not inside it.
    if (path_part == path.end() || *path_part != dir_part) return false;
    ++path_part;
  }
  return true;
}

bool is_within_app_dirs(const fs::path& path) {
  if (path.empty() || has_parent_reference(path)) return false;
  auto candidate = resolve(path);
  if (!candidate) return false;
  for (const auto& dir : {detail::app_data_dir(), app_cache_dir(), app_config_dir(),
                          detail::fallback_asset_cache()}) {
    if (!dir) continue;
    // The app folders may be reached through links themselves, so they need resolving before the
    // comparison.
    auto resolved_dir = resolve(*dir);
    if (resolved_dir && detail::is_under(*candidate, *resolved_dir)) return true;
  }
  return false;
}

}  // namespace quarvel::app_dirs
