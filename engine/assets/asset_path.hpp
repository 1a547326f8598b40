#pragma once
// Asset paths: "source://folder/file.ext#Label". The source names a registered root (none: the
// default source, the `assets` folder beside the program); the label picks a sub-asset of the
// file ("scene.glb#Scene0"). Code may also name a file on disk directly; such paths cannot be
// written as text, so a path that arrives from outside never reaches them.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine::assets {

struct AssetPath {
  std::string source;
  std::string path;  // inside the source, or the file itself for a direct file
  std::string label;
  bool direct_file = false;

  static AssetPath parse(std::string_view text);
  static AssetPath file(const std::filesystem::path& path);

  // The file the path names, without its label: one load per key.
  std::string key() const;
  // As written (a direct file shows its path).
  std::string to_string() const;
  // Lower-case text after the file name's last dot; empty when it has none.
  std::string extension() const;
  AssetPath without_label() const;
};

}  // namespace engine::assets
