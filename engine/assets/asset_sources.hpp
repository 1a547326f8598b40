#pragma once
// Named roots for asset paths: "cache://sound/a.ogg" reads the file sound/a.ogg below the folder
// registered as "cache"; a memory source serves bytes that code placed in it. Asset paths come
// from servers and files, so one that would leave its root (an absolute path or a ".." step)
// reads nothing. Reading is safe from any thread once the sources are set up.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_path.hpp"

namespace engine::assets {

// Files held in memory under their paths ("fonts/ui.ttf").
class MemorySource {
 public:
  void insert(std::string path, std::vector<std::uint8_t> bytes);
  std::optional<std::vector<std::uint8_t>> read(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files_;
};

class AssetSources {
 public:
  // Registers (or replaces) the folder behind `name`; paths without a "name://" prefix use the
  // source named "" (the default). A folder `filled_at_run_time` (a download cache) may lack any
  // file without a fault of the program's own: a load of a missing file there is no warning.
  void add(std::string name, std::filesystem::path root, bool filled_at_run_time = false);
  // Registers (or replaces) an empty memory source and returns it for filling.
  std::shared_ptr<MemorySource> add_memory(std::string name);
  bool contains(std::string_view name) const;
  std::optional<std::filesystem::path> root(std::string_view name) const;
  std::shared_ptr<MemorySource> memory(std::string_view name) const;
  // Whether `path` names a file that is not there in a folder filled at run time.
  bool missing_at_run_time(const AssetPath& path) const;

  // The file an asset path names, or nothing for an unknown or memory source or an unsafe path.
  std::optional<std::filesystem::path> resolve(std::string_view asset_path) const;
  std::optional<std::filesystem::path> resolve(const AssetPath& path) const;

  // The bytes behind `path`; errors say what was wrong (no such source, a path leaving its
  // source, a missing or unreadable file).
  std::expected<std::vector<std::uint8_t>, std::string> read(const AssetPath& path) const;

 private:
  std::map<std::string, std::filesystem::path, std::less<>> roots_;
  std::map<std::string, std::shared_ptr<MemorySource>, std::less<>> memory_;
  std::set<std::string, std::less<>> filled_at_run_time_;
};

}  // namespace engine::assets
