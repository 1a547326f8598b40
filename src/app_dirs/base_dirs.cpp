/*
 * Works out the per-user folders from the environment, falling back to the home directory and
 * then, for the asset cache alone, to the working folder. Each lookup goes through app_folder_in,
 * which appends the application folder to whatever base_dir finds. An empty optional means no base
 * was found and is passed up unchanged. Nothing is cached or created here, so a changed
 * environment variable affects the next call.
 */
#include "src/app_dirs/app_dirs.hpp"
#include "src/app_dirs/detail.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace quarvel::app_dirs {
namespace fs = std::filesystem;

namespace {

constexpr const char* kAppFolder = "quarvel";

std::optional<fs::path> home_dir() {
  // An empty HOME counts as unset, otherwise the results would become relative paths.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system states no limit, hence the fixed size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 even when the user has no entry, so found must be checked too.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0')
    return std::nullopt;
  // pw_dir points into buffer, so the path has to copy it before buffer goes away.
  return fs::path(found->pw_dir);
}

// An XDG variable counts only when it holds an absolute path.
std::optional<fs::path> base_dir(const char* variable, const char* home_relative) {
  if (const char* value = std::getenv(variable); value != nullptr) {
    fs::path path(value);
    // A relative or empty value falls through to the home folder instead of failing.
    if (path.is_absolute()) return path;
  }
  if (auto home = home_dir()) return *home / home_relative;
  return std::nullopt;
}

std::optional<fs::path> app_folder_in(const char* variable, const char* home_relative) {
  if (auto base = base_dir(variable, home_relative)) return *base / kAppFolder;
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> app_config_dir() {
  return app_folder_in("XDG_CONFIG_HOME", ".config");
}

std::optional<fs::path> settings_file_path() {
  if (auto dir = app_config_dir()) return *dir / "settings.toml";
  return std::nullopt;
}

std::optional<fs::path> app_cache_dir() {
  return app_folder_in("XDG_CACHE_HOME", ".cache");
}

std::optional<fs::path> detail::app_data_dir() {
  return app_folder_in("XDG_DATA_HOME", ".local/share");
}

std::optional<fs::path> assets_cache_dir() {
  if (auto dir = app_cache_dir()) return *dir / "assets";
  return std::nullopt;
}

std::optional<fs::path> detail::fallback_asset_cache() {
  // Keeps the two locations exclusive: the working folder counts as an app folder only while there
  // is no cache base.
  if (app_cache_dir()) return std::nullopt;
  std::error_code error;
  fs::path absolute = fs::absolute("asset_cache", error);
  return error ? fs::path("asset_cache") : absolute;
}

fs::path asset_cache_root() {
  if (auto dir = assets_cache_dir()) return *dir;
  // Always holds a value if the environment is unchanged between the calls: assets_cache_dir is
  // empty only when app_cache_dir is, and the fallback then returns a path even if fs::absolute
  // fails.
  return *detail::fallback_asset_cache();
}

}  // namespace quarvel::app_dirs
