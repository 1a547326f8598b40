/*
 * Checks how the config and cache folders are worked out from environment variables. A table sets
 * HOME and two XDG variables and compares the paths derived from them, and a second test empties
 * HOME to reach the home folder in the user database.
 */
#include "src/app_dirs/app_dirs.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {
namespace fs = std::filesystem;
using namespace quarvel::app_dirs;

struct Env {
  const char* name;
  const char* value;  // nullptr unsets
};

struct BaseDirCase {
  std::vector<Env> env;
  std::optional<fs::path> config_dir;
  std::optional<fs::path> cache_dir;
};

TEST(BaseDirs, FollowXdgVariablesOnlyWhenAbsolute) {
  // A relative value counts as unset: with HOME at /home/u, "rel/conf" is dropped and the config
  // folder is /home/u/.config/quarvel. The empty cache value in the last row falls back the same
  // way.
  const BaseDirCase cases[] = {
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", nullptr}, {"XDG_CACHE_HOME", nullptr}},
       "/home/u/.config/quarvel",
       "/home/u/.cache/quarvel"},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "rel/conf"}, {"XDG_CACHE_HOME", "/var/tmp/c"}},
       "/home/u/.config/quarvel",
       "/var/tmp/c/quarvel"},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/etc/xdg-u"}, {"XDG_CACHE_HOME", ""}},
       "/etc/xdg-u/quarvel",
       "/home/u/.cache/quarvel"},
  };
  for (const auto& c : cases) {
    test::ScopedEnv env;
    for (const auto& [name, value] : c.env) value ? env.set(name, value) : env.unset(name);
    EXPECT_EQ(app_config_dir(), c.config_dir);
    // The optionals are dereferenced from here on, so a row in this table must give both folders.
    EXPECT_EQ(settings_file_path(), *c.config_dir / "settings.toml");
    EXPECT_EQ(app_cache_dir(), c.cache_dir);
    EXPECT_EQ(assets_cache_dir(), *c.cache_dir / "assets");
    EXPECT_EQ(asset_cache_root(), *c.cache_dir / "assets");
  }
}

TEST(BaseDirs, EmptyHomeFallsBackToUserDatabase) {
  passwd* entry = getpwuid(getuid());
  if (entry == nullptr || entry->pw_dir == nullptr || *entry->pw_dir == '\0')
    GTEST_SKIP() << "no home directory in the user database";
  test::ScopedEnv env;
  env.set("HOME", "");
  env.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(app_config_dir(), fs::path(entry->pw_dir) / ".config" / "quarvel");
}

}  // namespace
