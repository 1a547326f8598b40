/*
 * Fixes the exact text of the settings and login files and how damaged, partial or missing ones
 * are handled. Settings are tested both as pure text conversion and through load and save on
 * temporary folders, where a log capture shows which path was taken. Loading ends in a usable
 * value even when the file is rejected, so the log lines are what separates a good read from a
 * fallback. The last tests cover the default player name and the debug text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/app_dirs/staged_file.hpp"
#include "src/bin/client/build_config.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/toml_text.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {
using namespace client;

// Compared byte for byte, so key order, the ".0" on whole floats and the final newline all count.
// A changed default or a new field must be entered here too.
constexpr const char* kDefaultFile =
    "fov = 70.0\n"
    "vsync = true\n"
    "audio_volume = 0.5\n"
    "render_distance = 500.0\n"
    "collision_sounds_mode = \"Enabled\"\n"
    "collision_fps_threshold = 30.0\n"
    "shadows_enabled = true\n"
    "volumetric_lighting = true\n"
    "shadow_distance = 50.0\n"
    "exposure_mode = \"Normal\"\n"
    "anisotropic_filtering = 16\n"
    "discord_rpc_enabled = true\n";

// Differs from the default in every field, so a field that is skipped in writing or reading shows
// up as a mismatch. The values also sit at awkward spots: 65535 is the largest filtering value
// accepted, and 0.1f and 0.55f have no exact binary form.
GameSettings changed_settings() {
  return GameSettings{
      .fov = 90.5f,
      .vsync = false,
      .audio_volume = 0.55f,
      .render_distance = 1e20f,
      .collision_sounds_mode = CollisionSoundsMode::Auto,
      .collision_fps_threshold = 0.1f,
      .shadows_enabled = false,
      .volumetric_lighting = false,
      .shadow_distance = -0.0f,
      .exposure_mode = ExposureMode::SN9C201,
      .anisotropic_filtering = 65535,
      .discord_rpc_enabled = false,
  };
}

TEST(SettingsFile, DefaultSettingsAreSavedAsTheExactDefaultFile) {
  test::TempAppDirs dirs;
  engine::log::Capture capture;
  save_settings(GameSettings{});
  auto path = *quarvel::app_dirs::settings_file_path();
  EXPECT_EQ(test::read_file(path), kDefaultFile);
  EXPECT_TRUE(capture.contains("Saved settings to " + path.string()));
  EXPECT_EQ(load_settings(), GameSettings{});
  EXPECT_TRUE(capture.contains("Loaded settings from " + path.string()));
}

// A float is widened to double and written with the fewest digits that give that double back,
// hence 0.10000000149011612 for 0.1f. Whole numbers keep ".0" because TOML would otherwise read
// them as integers.
TEST(SettingsFile, FloatsAreWrittenInTheirShortestWidenedForm) {
  const std::pair<float, const char*> cases[] = {
      {70.0f, "70.0"},
      {0.55f, "0.550000011920929"},
      {0.1f, "0.10000000149011612"},
      {1e20f, "1.0000000200408773e+20"},
      {-0.0f, "-0.0"},
      {std::numeric_limits<float>::infinity(), "inf"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(toml_text::format_float(value), text);
}

TEST(SettingsFile, EveryFieldRoundTripsByteForByte) {
  GameSettings settings = changed_settings();
  std::string text = settings_to_toml(settings);
  EXPECT_NE(text.find("audio_volume = 0.550000011920929\n"), std::string::npos);
  auto read = settings_from_toml(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, settings);
  // Needed beside the equality check: -0.0f equals 0.0f, so a lost minus sign in shadow_distance
  // would only show in the text.
  EXPECT_EQ(settings_to_toml(*read), text);
}

TEST(SettingsFile, AcceptedDocumentsFillMissingKeysWithDefaults) {
  GameSettings only_two;
  only_two.fov = 90.0f;
  only_two.vsync = false;
  GameSettings wide_fov;
  wide_fov.fov = 500.0f;
  // Only fov and vsync have to be present. An integer is taken for a float field, unknown keys and
  // tables are ignored, and 500.0 is kept as it is instead of being clamped.
  const std::pair<const char*, GameSettings> cases[] = {
      {"fov = 90.0\nvsync = false\n", only_two},
      {"fov = 90\nvsync = false\n", only_two},
      {"fov = 90.0\nvsync = false\nold_setting = \"x\"\n[section]\nkey = 1\n", only_two},
      {"fov = 500.0\nvsync = true\n", wide_fov},
      {kDefaultFile, GameSettings{}},
  };
  for (const auto& [text, expected] : cases) {
    auto read = settings_from_toml(text);
    ASSERT_TRUE(read) << text << read.error();
    EXPECT_EQ(*read, expected) << text;
  }
}

TEST(SettingsFile, RejectedDocumentsAreRejectedWhole) {
  // The first two lack one of the required keys. "Auto" and "Normal" are valid names, but each for
  // the other enum. 70000 does not fit the 16-bit range, 4.0 is a float where an integer is
  // needed, and a repeated key is a TOML error.
  const char* cases[] = {
      "fov = 90.0\n",
      "vsync = false\n",
      "fov = 90.0\nvsync = false\nexposure_mode = \"off\"\n",
      "fov = 90.0\nvsync = false\nexposure_mode = \"Auto\"\n",
      "fov = 90.0\nvsync = false\ncollision_sounds_mode = \"Normal\"\n",
      "fov = 90.0\nvsync = false\nanisotropic_filtering = 70000\n",
      "fov = 90.0\nvsync = false\nanisotropic_filtering = -1\n",
      "fov = 90.0\nvsync = false\nanisotropic_filtering = 4.0\n",
      "fov = \"90\"\nvsync = false\n",
      "fov = 90.0\nvsync = 1\n",
      "fov = { a = 1 }\nvsync = false\n",
      "fov = 90.0\nvsync = false\naudio_volume = [0.5]\n",
      "fov = 90.0\nvsync = false\nshadows_enabled = \"true\"\n",
      "fov = 90.0\nvsync = fals\n",
      "fov = 90.0\nfov = 80.0\nvsync = false\n",
  };
  for (const char* text : cases) EXPECT_FALSE(settings_from_toml(text)) << text;
}

TEST(SettingsFile, LoadFallsBackToDefaultsAndSaysWhy) {
  test::TempAppDirs dirs;
  auto path = *quarvel::app_dirs::settings_file_path();
  {
    engine::log::Capture capture;
    EXPECT_EQ(load_settings(), GameSettings{});
    EXPECT_TRUE(capture.contains("No settings file found, using defaults"));
    // Loading must not create the file; only a save does.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  {
    // vsync is missing, so the document is rejected. The defaults must come back whole, without
    // the 0.1 volume that was readable.
    test::write_file(path, "fov = 90.0\naudio_volume = 0.1\n");
    engine::log::Capture capture;
    EXPECT_EQ(load_settings(), GameSettings{});
    auto lines = capture.lines();
    // Exactly one line also rules out a "Loaded settings" message after the warning.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, engine::log::Level::Warn);
    EXPECT_TRUE(lines[0].message.starts_with("Failed to parse settings file: "));
    EXPECT_TRUE(lines[0].message.ends_with(", using defaults"));
  }
  {
    // The byte \xff is not valid UTF-8. Such a file is treated as unreadable and logged like a
    // missing one, not as a parse failure.
    test::write_file(path, "fov = 90.0\nvsync = true\n\xff\n");
    engine::log::Capture capture;
    EXPECT_EQ(load_settings(), GameSettings{});
    EXPECT_TRUE(capture.contains("No settings file found, using defaults"));
  }
}

TEST(SettingsFile, UnknownKeysDisappearAtTheNextSave) {
  test::TempAppDirs dirs;
  auto path = *quarvel::app_dirs::settings_file_path();
  test::write_file(path, "old_setting = 3\nfov = 70\nvsync = true\n");
  // The integer 70 is loaded as a float and written back as 70.0, and the absent keys are filled
  // in, so the result is the complete default file without old_setting.
  save_settings(load_settings());
  EXPECT_EQ(test::read_file(path), kDefaultFile);
}

TEST(SettingsFile, InterruptedSaveLeavesTheOldSettingsReadable) {
  test::TempAppDirs dirs;
  GameSettings old = changed_settings();
  save_settings(old);
  auto path = *quarvel::app_dirs::settings_file_path();
  // The process dies once the new text is staged but before it replaces the file.
  auto staged = quarvel::app_dirs::StagedFile::create(path);
  ASSERT_TRUE(staged);
  ASSERT_TRUE(staged->write(settings_to_toml(GameSettings{})));
  // The staged text holds the defaults, which differ from old in every field, so reading it by
  // mistake could not pass. staged is still in scope here and has not been moved into place.
  EXPECT_EQ(load_settings(), old);
}

TEST(SettingsFile, AFailedSaveIsLoggedAndChangesNothing) {
  test::TempAppDirs dirs;
  // A file at this path keeps the settings folder from being created, so the save fails before
  // there is anything to replace.
  test::write_file(dirs.config() / "quarvel", "a file where the folder belongs");
  engine::log::Capture capture;
  save_settings(GameSettings{});
  EXPECT_TRUE(capture.contains("Failed to write settings file: Not a directory"));
  EXPECT_EQ(test::read_file(dirs.config() / "quarvel"), "a file where the folder belongs");
}

TEST(LoginFile, RoundTripsAnyText) {
  test::TempAppDirs dirs;
  LoginData login{"  Jörg \"the\" \\ \t\x01 ", "[::1]:5000\n"};
  save_login_data(login);
  auto path = *quarvel::app_dirs::app_config_dir() / "login.toml";
  EXPECT_EQ(
      test::read_file(path),
      "username = \"  Jörg \\\"the\\\" \\\\ \\t\\u0001 \"\nserver_address = \"[::1]:5000\\n\"\n");
  EXPECT_EQ(load_login_data(), login);
}

TEST(LoginFile, RejectedOrMissingFilesGiveTheDefaults) {
  test::TempAppDirs dirs;
  // Fixes the user name that the default login falls back to, so the result does not depend on who
  // runs the test.
  dirs.env().set("USER", "alice");
  LoginData defaults{"alice", std::string(build_config::kDefaultServer)};
  EXPECT_EQ(load_login_data(), defaults);

  auto path = *quarvel::app_dirs::app_config_dir() / "login.toml";
  // Both keys are required and must be strings; the last document has an unclosed quote. Where
  // "bob" could be read it must still give way to "alice", as the file is rejected whole.
  const char* rejected[] = {
      "username = \"bob\"\n",
      "server_address = \"1.2.3.4:5\"\n",
      "username = 1\nserver_address = \"1.2.3.4:5\"\n",
      "username = \"bob\"\nserver_address = \"1.2.3.4:5\n",
  };
  for (const char* text : rejected) {
    test::write_file(path, text);
    engine::log::Capture capture;
    EXPECT_EQ(load_login_data(), defaults) << text;
    EXPECT_TRUE(capture.contains("Failed to parse login data file: ")) << text;
  }
  // Extra keys are ignored, and "x" passes because loading does not check that the server text is
  // an address.
  test::write_file(path, "username = \"bob\"\nserver_address = \"x\"\nextra = 1\n");
  EXPECT_EQ(load_login_data(), (LoginData{"bob", "x"}));
}

TEST(LoginFile, TextThatIsNotUtf8IsNotSaved) {
  test::TempAppDirs dirs;
  engine::log::Capture capture;
  // \xc3 opens a two-byte UTF-8 sequence that never finishes. The text is refused before a file is
  // created, so no half-written login is left behind.
  save_login_data(LoginData{"bad\xc3", "1.2.3.4:5"});
  EXPECT_TRUE(capture.contains("Failed to serialize login data: "));
  EXPECT_FALSE(std::filesystem::exists(*quarvel::app_dirs::app_config_dir() / "login.toml"));
}

TEST(DefaultPlayerName, FallsBackFromUserToUsernameToPlayer) {
  struct Case {
    const char* user;  // nullptr: unset
    const char* username;
    const char* expected;
  };
  // A USER that is set but empty still wins and gives an empty name. One that is not valid UTF-8
  // is skipped as if unset, so "\xff" with "bob" gives "bob".
  const Case cases[] = {
      {"alice", "bob", "alice"}, {nullptr, "bob", "bob"}, {nullptr, nullptr, "Player"},
      {"", "bob", ""},           {"\xff", "bob", "bob"},  {"\xff", nullptr, "Player"},
  };
  for (const auto& c : cases) {
    test::ScopedEnv env;
    // Both variables are set or removed in each case, so values from the machine's own environment
    // cannot decide the outcome.
    c.user ? env.set("USER", c.user) : env.unset("USER");
    c.username ? env.set("USERNAME", c.username) : env.unset("USERNAME");
    EXPECT_EQ(default_player_name(), c.expected);
  }
}

// Follows the field order of the settings file, but enum names appear without quotes here.
TEST(GameSettingsText, NamesEveryFieldInOrder) {
  EXPECT_EQ(debug_text(GameSettings{}),
            "GameSettings { fov: 70.0, vsync: true, audio_volume: 0.5, render_distance: 500.0, "
            "collision_sounds_mode: Enabled, collision_fps_threshold: 30.0, shadows_enabled: "
            "true, volumetric_lighting: true, shadow_distance: 50.0, exposure_mode: Normal, "
            "anisotropic_filtering: 16, discord_rpc_enabled: true }");
}

}  // namespace
