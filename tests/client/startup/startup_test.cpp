/*
 * Checks how prepare_startup turns parsed arguments, the saved files and the clock into an
 * AppConfig, and what it prints on the way. The fixture gives every test its own folders and a
 * saved login, then start() runs the preparation with string streams in place of the console.
 * Tests that need another state on disk change the files first, because they are read during that
 * call.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/build_config.hpp"
#include "src/bin/client/startup.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {
using namespace client;
using std::chrono::system_clock;

// The odd 123 ns show whether the full precision survives: 1,700,000,000 s plus 123 ns must come
// out as client id 1700000000000000123.
const system_clock::time_point kNow =
    system_clock::time_point(std::chrono::seconds(1'700'000'000) + std::chrono::nanoseconds(123));

// Only for command lines that parse_args accepts, since the result is dereferenced directly.
Args args_of(std::vector<std::string> argv) {
  argv.insert(argv.begin(), "quarvel-client");
  return *parse_args(argv);
}

struct Started {
  AppConfig config;
  std::string out;
  std::string err;
};

// For start-ups that are expected to succeed. The clock test calls prepare_startup itself because
// it needs the error.
Started start(const Args& args) {
  std::ostringstream out, err;
  auto config = prepare_startup(args, kNow, out, err);
  EXPECT_TRUE(config);
  return {*config, out.str(), err.str()};
}

class Startup : public ::testing::Test {
 protected:
  // The saved name and the USER value differ, so a test can tell from player_name which source was
  // used. The folders in dirs exist by now, as members are built before SetUp runs.
  void SetUp() override {
    dirs.env().set("USER", "sysuser");
    test::write_file(*quarvel::app_dirs::app_config_dir() / "login.toml",
                     "username = \"saved\"\nserver_address = \"saved.example:5000\"\n");
  }
  test::TempAppDirs dirs;
};

TEST_F(Startup, ServerAndNameComeFromTheCommandLineOrTheLoginFile) {
  const std::string fallback(build_config::kDefaultServer);
  struct Case {
    std::vector<std::string> argv;
    std::string out;
    std::string server_text;
    std::string player_name;
  };
  // The second case passes the default server explicitly and still gets the saved one: a server
  // equal to the default counts as not given. The "Default server" line shows the command-line
  // value, not the saved address that ends up in server_text. An empty -n does override the saved
  // name.
  const Case cases[] = {
      {{},
       "Starting quarvel client...\nDefault server: " + fallback + "\n",
       "saved.example:5000",
       "saved"},
      {{"-s", fallback},
       "Starting quarvel client...\nDefault server: " + fallback + "\n",
       "saved.example:5000",
       "saved"},
      {{"-s", "10.1.2.3:7000", "-n", "bob"},
       "Starting quarvel client...\nDefault server: 10.1.2.3:7000\nPlayer name: bob\n",
       "10.1.2.3:7000",
       "bob"},
      {{"-s", "[::1]:5000", "-n", ""},
       "Starting quarvel client...\nDefault server: [::1]:5000\nPlayer name: \n",
       "[::1]:5000",
       ""},
  };
  for (const auto& c : cases) {
    auto started = start(args_of(c.argv));
    EXPECT_EQ(started.out, c.out);
    EXPECT_EQ(started.err, "");
    EXPECT_EQ(started.config.server_text, c.server_text);
    EXPECT_EQ(started.config.player_name, c.player_name);
  }
  // Start-up reads the login file but never writes it.
  EXPECT_EQ(test::read_file(*quarvel::app_dirs::app_config_dir() / "login.toml"),
            "username = \"saved\"\nserver_address = \"saved.example:5000\"\n");
}

TEST_F(Startup, FirstRunUsesTheDefaults) {
  // Without the login file the name falls through to USER, set to "sysuser" by the fixture, and
  // the server to the built-in default.
  std::filesystem::remove(*quarvel::app_dirs::app_config_dir() / "login.toml");
  auto started = start(args_of({}));
  EXPECT_EQ(started.config.server_text, build_config::kDefaultServer);
  EXPECT_EQ(started.config.player_name, "sysuser");
  EXPECT_EQ(started.config.settings, GameSettings{});
}

TEST_F(Startup, CarriesClockDeltaCacheAndSettings) {
  test::write_file(*quarvel::app_dirs::settings_file_path(), "fov = 100.0\nvsync = false\n");
  auto started = start(args_of({"--max-delta-ms", "1000"}));
  EXPECT_EQ(started.config.client_id, 1'700'000'000'000'000'123u);
  EXPECT_EQ(started.config.max_delta_ms, 1000u);
  EXPECT_EQ(started.config.settings.fov, 100.0f);
  EXPECT_FALSE(started.config.settings.vsync);
  EXPECT_EQ(started.config.cache_dir, dirs.cache() / "quarvel" / "assets");
  EXPECT_TRUE(std::filesystem::is_directory(started.config.cache_dir));
}

TEST_F(Startup, ACacheFolderThatCannotBeMadeIsAWarningOnly) {
  // A plain file at the folder's path makes creating the directory fail. The config must keep that
  // path and the rest of the start-up must go on.
  test::write_file(dirs.cache() / "quarvel" / "assets", "in the way");
  auto started = start(args_of({}));
  EXPECT_EQ(started.err, "Warning: Failed to create asset cache directory: Not a directory\n");
  EXPECT_EQ(started.config.cache_dir, dirs.cache() / "quarvel" / "assets");
  EXPECT_EQ(started.config.server_text, "saved.example:5000");
}

TEST_F(Startup, AClockBeforeTheEpochStops) {
  std::ostringstream out, err;
  auto config =
      prepare_startup(args_of({}), system_clock::time_point(std::chrono::seconds(-1)), out, err);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "system time before UNIX epoch");
  // Empty output shows that the clock is checked before the "Starting" line is printed.
  EXPECT_EQ(out.str(), "");
}

TEST_F(Startup, UnfinishedFilesOfAnEarlierRunAreRemoved) {
  // Process ids stay below 2^22 on Linux, so this one never ran.
  const std::string part = ".part-2147483646-0";
  const auto cache = quarvel::app_dirs::asset_cache_root();
  const auto config = *quarvel::app_dirs::app_config_dir();
  test::write_file(cache / "sound" / (".hum.ogg" + part), "half a sound");
  test::write_file(config / (".settings.toml" + part), "half the settings");
  test::write_file(cache / "sound" / "hum.ogg", "a whole sound");
  // One leftover lies in a subfolder of the cache and one in the config folder, so the count of 2
  // proves that both places are searched and the cache is searched below its top level. The
  // finished hum.ogg and the fixture's login.toml must not be counted.
  Started started = start(args_of({}));
  EXPECT_NE(started.out.find("Removed 2 unfinished files left by an earlier run\n"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(cache / "sound" / (".hum.ogg" + part)));
  EXPECT_FALSE(std::filesystem::exists(config / (".settings.toml" + part)));
  EXPECT_EQ(test::read_file(cache / "sound" / "hum.ogg"), "a whole sound");
}

}  // namespace
