/*
 * Creates, replaces and clears files and folders, reporting failures as values. Writers pass the
 * confinement check before anything is created on disk; ensure_dir makes no such check, so its
 * callers choose the path themselves.
 */
#include "src/app_dirs/app_dirs.hpp"
#include "src/app_dirs/staged_file.hpp"

namespace quarvel::app_dirs {
namespace fs = std::filesystem;

namespace {

// Folders are created 0777 and files 0666, both before the umask.
IoResult create_dirs(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  // Judged by error, not the return value, which is false when the folder already exists.
  if (error) return std::unexpected(error);
  return {};
}

}  // namespace

IoResult prepare_confined_write(const fs::path& path) {
  if (!is_within_app_dirs(path))
    return std::unexpected(make_error_code(AppDirsError::OutsideAppDirs));
  if (path.has_parent_path()) {
    std::error_code error;
    (void)fs::status(path.parent_path(), error);
    // A missing parent sets error, so folders are created only then.
    if (error)
      if (auto created = create_dirs(path.parent_path()); !created) return created;
  }
  return {};
}

IoResult write_confined(const fs::path& path, std::string_view bytes) {
  if (auto prepared = prepare_confined_write(path); !prepared) return prepared;
  return replace_file(path, bytes);
}

IoResult clear_asset_cache() {
  const fs::path dir = asset_cache_root();
  std::error_code error;
  // Does not follow links, so a link in place of the folder is seen as a link and only the link is
  // removed, not its target's contents.
  fs::file_status status = fs::symlink_status(dir, error);
  if (!error && fs::exists(status)) {
    if (!is_within_app_dirs(dir))
      return std::unexpected(make_error_code(AppDirsError::OutsideAppDirs));
    if (fs::is_directory(status))
      fs::remove_all(dir, error);
    else
      fs::remove(dir, error);
    if (error) return std::unexpected(error);
  }
  if (fs::exists(fs::symlink_status(dir, error))) return {};
  return create_dirs(dir);
}

IoResult ensure_dir(const fs::path& path) {
  std::error_code error;
  // Follows links, unlike clear_asset_cache, so a link to a folder is accepted as a folder.
  fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return create_dirs(path);
  if (!fs::is_directory(status))
    return std::unexpected(std::make_error_code(std::errc::not_a_directory));
  return {};
}

}  // namespace quarvel::app_dirs
