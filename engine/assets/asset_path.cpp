/*
 * Splits asset path text into source, path and label, and builds the text, load key and extension
 * back from those parts.
 */
#include "engine/assets/asset_path.hpp"

#include <algorithm>

namespace engine::assets {

AssetPath AssetPath::parse(std::string_view text) {
  AssetPath path;
  if (const size_t separator = text.find("://"); separator != std::string_view::npos) {
    path.source = std::string(text.substr(0, separator));
    text.remove_prefix(separator + 3);
  }
  // The last '#' splits off the label, so "a#b#C" gives path "a#b" and label "C".
  if (const size_t hash = text.rfind('#'); hash != std::string_view::npos) {
    path.label = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  path.path = std::string(text);
  return path;
}

AssetPath AssetPath::file(const std::filesystem::path& file) {
  AssetPath path;
  path.path = file.string();
  path.direct_file = true;
  return path;
}

// Dropping the label gives "scene.glb#Scene0" and "scene.glb" the same key, "Sscene.glb".
std::string AssetPath::key() const {
  // Direct files and source paths are kept apart, so no text can name a direct file.
  return (direct_file ? "F" : "S") + without_label().to_string();
}

std::string AssetPath::to_string() const {
  std::string text = direct_file || source.empty() ? path : source + "://" + path;
  return label.empty() ? text : text + "#" + label;
}

std::string AssetPath::extension() const {
  // Looking only at the file name keeps a dot in a folder name from counting.
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  // A trailing dot counts as no extension: "name." gives an empty string, while "a.tar.GZ" gives
  // "gz".
  if (dot == std::string::npos || dot + 1 == name.size()) return {};
  std::string extension = name.substr(dot + 1);
  std::ranges::transform(extension, extension.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return extension;
}

AssetPath AssetPath::without_label() const {
  AssetPath copy = *this;
  copy.label.clear();
  return copy;
}

}  // namespace engine::assets
