/*
 * Asset paths are turned into bytes, either from a folder on disk or from a map in memory. `read`
 * checks the source name first, then the path, and only then picks memory or disk, so its errors
 * name the first thing that was wrong. Direct files skip both checks and are used as given. The
 * source tables have no lock, so finish adding sources before other threads read; a MemorySource
 * locks its own map and can be filled later.
 */
#include "engine/assets/asset_sources.hpp"

#include <fmt/format.h>

#include "engine/assets/read_file.hpp"

namespace engine::assets {

namespace {

// A relative path without ".." steps, or nothing.
std::optional<std::filesystem::path> confined(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::filesystem::path relative(path);
  // On Windows "C:a.png" has a root name without being absolute, and joining it to a root with `/`
  // could discard that root.
  if (relative.is_absolute() || relative.has_root_name()) return std::nullopt;
  for (const auto& part : relative) {
    // Whole steps are compared, so "a..b/c.png" passes, while "a/../b.png" is refused even though
    // it would stay inside.
    if (part == "..") return std::nullopt;
  }
  return relative;
}

}  // namespace

void MemorySource::insert(std::string path, std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  files_[std::move(path)] = std::move(bytes);
}

std::optional<std::vector<std::uint8_t>> MemorySource::read(std::string_view path) const {
  std::lock_guard lock(mutex_);
  auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

void AssetSources::add(std::string name, std::filesystem::path root, bool filled_at_run_time) {
  // A name is either a folder or a memory source, never both, so registering one kind removes the
  // other.
  memory_.erase(name);
  if (filled_at_run_time) {
    filled_at_run_time_.insert(name);
  } else {
    filled_at_run_time_.erase(name);
  }
  roots_[std::move(name)] = std::move(root);
}

std::shared_ptr<MemorySource> AssetSources::add_memory(std::string name) {
  roots_.erase(name);
  filled_at_run_time_.erase(name);
  auto source = std::make_shared<MemorySource>();
  memory_[std::move(name)] = source;
  return source;
}

bool AssetSources::contains(std::string_view name) const {
  return roots_.contains(name) || memory_.contains(name);
}

std::optional<std::filesystem::path> AssetSources::root(std::string_view name) const {
  auto it = roots_.find(name);
  if (it == roots_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<MemorySource> AssetSources::memory(std::string_view name) const {
  auto it = memory_.find(name);
  return it == memory_.end() ? nullptr : it->second;
}

bool AssetSources::missing_at_run_time(const AssetPath& path) const {
  if (path.direct_file || !filled_at_run_time_.contains(path.source)) return false;
  const auto file = resolve(path);
  std::error_code error;
  // An error while checking counts as not missing, so only a file known to be absent gives true.
  return file && !std::filesystem::exists(*file, error) && !error;
}

std::optional<std::filesystem::path> AssetSources::resolve(std::string_view asset_path) const {
  return resolve(AssetPath::parse(asset_path));
}

std::optional<std::filesystem::path> AssetSources::resolve(const AssetPath& path) const {
  if (path.direct_file) return std::filesystem::path(path.path);
  auto root_path = root(path.source);
  auto relative = confined(path.path);
  if (!root_path || !relative) return std::nullopt;
  return *root_path / *relative;
}

std::expected<std::vector<std::uint8_t>, std::string> AssetSources::read(
    const AssetPath& path) const {
  if (!path.direct_file && !contains(path.source)) {
    return std::unexpected(fmt::format("no asset source named \"{}\"", path.source));
  }
  if (!path.direct_file && !confined(path.path)) {
    return std::unexpected(fmt::format("path \"{}\" leaves its source", path.path));
  }
  if (auto source = memory(path.source); source && !path.direct_file) {
    if (auto bytes = source->read(path.path)) return std::move(*bytes);
    return std::unexpected(fmt::format("no file {} in memory", path.to_string()));
  }
  // Dereferencing is fine here: a direct file resolves to its own path, and for the rest the
  // checks above leave a known folder and a confined path.
  return read_file_bytes(*resolve(path));
}

}  // namespace engine::assets
