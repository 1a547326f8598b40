#pragma once
// Named roots for asset paths: "cache://sound/a.ogg" reads the file sound/a.ogg below the folder
// registered as "cache". Asset paths come from servers and files, so one that would leave its
// root (an absolute path or a ".." step) resolves to nothing.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine::assets {

class AssetSources {
 public:
  // Registers (or replaces) the folder behind `name`; paths without a "name://" prefix use the
  // source named "" (the default).
  void add(std::string name, std::filesystem::path root);
  std::optional<std::filesystem::path> root(std::string_view name) const;

  // The file an asset path names, or nothing for an unknown source or an unsafe path.
  std::optional<std::filesystem::path> resolve(std::string_view asset_path) const;

 private:
  std::map<std::string, std::filesystem::path, std::less<>> roots_;
};

}  // namespace engine::assets
