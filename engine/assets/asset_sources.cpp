#include "engine/assets/asset_sources.hpp"

namespace engine::assets {

void AssetSources::add(std::string name, std::filesystem::path root) {
  roots_[std::move(name)] = std::move(root);
}

std::optional<std::filesystem::path> AssetSources::root(std::string_view name) const {
  auto it = roots_.find(name);
  if (it == roots_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::filesystem::path> AssetSources::resolve(std::string_view asset_path) const {
  std::string_view source;
  if (size_t separator = asset_path.find("://"); separator != std::string_view::npos) {
    source = asset_path.substr(0, separator);
    asset_path.remove_prefix(separator + 3);
  }
  auto root_path = root(source);
  if (!root_path || asset_path.empty()) return std::nullopt;
  std::filesystem::path relative(asset_path);
  if (relative.is_absolute() || relative.has_root_name()) return std::nullopt;
  for (const auto& part : relative) {
    if (part == "..") return std::nullopt;
  }
  return *root_path / relative;
}

}  // namespace engine::assets
