#pragma once
// Where the client keeps its files (configuration, data, cache, each in a `quarvel` folder of
// the per-user XDG base directory) and the only sanctioned ways of writing below them.
// Nothing here logs; callers print the returned errors after their own prefix.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace quarvel::app_dirs {

using IoResult = std::expected<void, std::error_code>;

// Errors of this module's own. `OutsideAppDirs` compares equal to
// std::errc::permission_denied and reads "Path is outside quarvel directories".
enum class AppDirsError { OutsideAppDirs = 1 };
const std::error_category& app_dirs_category();
std::error_code make_error_code(AppDirsError error);

// configuration base / quarvel
std::optional<std::filesystem::path> app_config_dir();
// configuration base / quarvel / settings.toml
std::optional<std::filesystem::path> settings_file_path();
// cache base / quarvel
std::optional<std::filesystem::path> app_cache_dir();
// cache base / quarvel / assets
std::optional<std::filesystem::path> assets_cache_dir();

// The asset cache folder every user of the cache must take: `assets_cache_dir`, or, when the
// system gives no cache base, "asset_cache" in the working folder, as an absolute path so
// that every reader resolves it to the same place.
std::filesystem::path asset_cache_root();

// Whether `path` lies inside the data, cache or configuration `quarvel` folder, or the asset
// cache folder where it falls back to the working folder, once symbolic links are resolved.
// Paths with a ".." component are refused outright.
bool is_within_app_dirs(const std::filesystem::path& path);

// Replaces the file at `path` with `bytes` after the confinement check, creating missing
// parent folders. The bytes go to a temporary file in the same folder that is then renamed
// over the old one, so an interrupted write never leaves a torn file.
IoResult write_confined(const std::filesystem::path& path, std::string_view bytes);

// The confinement check and the parent folders of `write_confined`, for writers that stage a
// file themselves (a download written piece by piece): refuses a path outside the app folders
// and creates the missing parent folders of one inside them.
IoResult prepare_confined_write(const std::filesystem::path& path);

// Deletes the asset cache folder (`asset_cache_root`) with its contents and creates it again,
// empty.
IoResult clear_asset_cache();

// Makes sure a folder exists at `path`, creating missing parents; something else standing
// there is a "not a directory" error.
IoResult ensure_dir(const std::filesystem::path& path);

// Joins the untrusted relative `name` under `base`; nothing when it could leave `base`.
std::optional<std::filesystem::path> normalize_path(const std::filesystem::path& base,
                                                    std::string_view name);

}  // namespace quarvel::app_dirs

template <>
struct std::is_error_code_enum<quarvel::app_dirs::AppDirsError> : std::true_type {};
