/*
 * Checks how a named HDRI file from the cache folder becomes the sky of the cameras, or is refused
 * with a fitting log line. Naming a sky inserts an HdriState resource; load_hdri and apply_skybox
 * then work on it frame by frame, from finding the file to loading it and putting a Skybox on the
 * cameras. The state's applied flag means that the name is dealt with, whether it succeeded or
 * not, so the tests wait for that flag and count the skies afterwards.
 */
#include "src/bin/client/rendering/skybox.hpp"

#include <functional>

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "engine/assets/asset_plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/render_assets_plugin.hpp"
#include "engine/render/skybox.hpp"
#include "tests/support/fixtures/ktx2_builder.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace client::rendering {
namespace {

using namespace std::chrono_literals;

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

std::string cube_ktx2() {
  // Six faces of 4x4 texels make the 96 texels of the single level.
  return text_of(test::build_ktx2(
      {.width = 4, .height = 4, .faces = 6, .levels = {test::repeat_texel({9, 9, 9, 255}, 96)}}));
}

std::string flat_ktx2(std::uint32_t width, std::uint32_t height) {
  return text_of(
      test::build_ktx2({.width = width,
                        .height = height,
                        .levels = {test::repeat_texel({9, 9, 9, 255}, width * height)}}));
}

// Encodes in memory: stb hands the data to the callback, possibly in several pieces, so each is
// appended. The last argument is the row length, 4 pixels * 4 bytes = 16.
std::string png_4x4() {
  std::string out;
  std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
      },
      &out, 4, 4, 4, pixels.data(), 16);
  return out;
}

class SkyboxTest : public ::testing::Test {
 protected:
  // The cache source has to be in the plugin before the plugin is added to the app. Two cameras
  // are spawned so that a sky given to just one of them would be noticed.
  SkyboxTest() {
    engine::assets::AssetPlugin assets;
    assets.sources.add("cache", cache.path());
    app.add_plugins(assets, engine::render::RenderAssetsPlugin{});
    app.add_systems(engine::Update, engine::systems<load_hdri, apply_skybox>());
    for (int i = 0; i < 2; ++i) cameras.push_back(app.world().spawn(engine::render::Camera3d{}));
  }

  void name_sky(std::string name) { app.world().insert_resource(hdri_state_for(std::move(name))); }
  void write(const std::string& name, const std::string& bytes) {
    // Files go into the hdri folder, but the name is not checked here: "../escape.ktx2" really
    // lands beside that folder, still inside the temporary directory.
    test::write_file(cache.path() / "hdri" / name, bytes);
  }
  // Frames until the state is dealt with (or 3 s of game time have passed).
  void settle() {
    for (int i = 0; i < 12; ++i) {
      app.update_by(250ms);
      if (app.world().resource<HdriState>().applied) break;
      if (app.world().resource<HdriState>().handle) {
        ASSERT_TRUE(app.update_until([&] { return app.world().resource<HdriState>().applied; }));
      }
    }
    app.update_by(16ms);  // the cameras' commands
  }
  // Counts the cameras with a sky, and on the way requires the brightness and the
  // HasEnvironmentMap marker on each of them.
  int skies() {
    int count = 0;
    for (engine::Entity camera : cameras) {
      const auto* sky = app.world().get<engine::render::Skybox>(camera);
      if (!sky) continue;
      EXPECT_EQ(sky->brightness, 1000.0f);
      EXPECT_TRUE(app.world().has<HasEnvironmentMap>(camera));
      ++count;
    }
    return count;
  }

  test::TempDir cache;
  engine::log::Capture log;
  test::HeadlessApp app = test::headless_app();
  std::vector<engine::Entity> cameras;
};

TEST_F(SkyboxTest, OnlyACubeBecomesTheSkyOfEveryCamera) {
  struct Case {
    const char* name;
    std::function<std::string()> file;  // nothing written when empty
    int skies;
    const char* line;
  };
  // The refused names do have a file behind them, except "..", so their refusal is about the name
  // and not about a missing file. The ".hdr" test is case-sensitive: "SKY.HDR" passes it and fails
  // in the loader instead. Of the flat images, 8x4 has the 2:1 shape of an equirectangular map and
  // gets that message, while 4x4 is just not a cube.
  const Case cases[] = {
      {"sky.ktx2", cube_ktx2, 2, "Found 2 cameras without environment map"},
      {"wide.ktx2", [] { return flat_ktx2(8, 4); }, 0,
       "HDRI 'wide.ktx2' appears to be equirectangular (8x4), not a cubemap."},
      {"flat.ktx2", [] { return flat_ktx2(4, 4); }, 0, "HDRI 'flat.ktx2' is not a cube map"},
      {"photo.png", png_4x4, 0, "HDRI texture view dimension is D2, expected Cube or CubeArray"},
      {"sky.hdr", cube_ktx2, 0, "Skipping HDRI 'sky.hdr': equirectangular format not supported"},
      {"SKY.HDR", cube_ktx2, 0, "Failed to load HDRI: "},
      {"broken.ktx2", [] { return std::string("KTX 20 but not really"); }, 0,
       "Failed to load HDRI: KTX2 file refused: "},
      {"../escape.ktx2", cube_ktx2, 0, "HDRI '../escape.ktx2' refused: not a plain file name"},
      {"sub/sky.ktx2", cube_ktx2, 0, "HDRI 'sub/sky.ktx2' refused: not a plain file name"},
      {"..", {}, 0, "HDRI '..' refused: not a plain file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Log lines, skies and markers of the previous case have to go, or the first case's two skies
    // would be counted again in the second.
    log.clear();
    for (engine::Entity camera : cameras) {
      app.world().remove<engine::render::Skybox>(camera);
      app.world().remove<HasEnvironmentMap>(camera);
    }
    if (c.file) write(c.name, c.file());
    name_sky(c.name);
    settle();
    EXPECT_TRUE(app.world().resource<HdriState>().applied);
    EXPECT_EQ(skies(), c.skies);
    EXPECT_TRUE(log.contains(c.line)) << c.line;
  }
}

// A missing file is warned about once and looked for again every few seconds; once it is there
// it becomes the sky. A missing ".hdr" file only ever gets the not-found warning.
TEST_F(SkyboxTest, AMissingFileIsWarnedAboutOnceAndFoundWhenItArrives) {
  name_sky("late.ktx2");
  app.update_frames(8, 250ms);
  EXPECT_EQ(log.count("HDRI file not found: "), 1u);
  write("late.ktx2", cube_ktx2());
  app.update_frames(8, 250ms);  // 2 s: before the next look
  // 16 frames, or 4 s of game time, have passed since the sky was named, and the file has been
  // there for half of them. No handle yet means that the folder is not searched in every frame.
  EXPECT_FALSE(app.world().resource<HdriState>().handle);
  ASSERT_TRUE(app.update_until([&] { return app.world().resource<HdriState>().applied; }));
  app.update_by(16ms);
  EXPECT_EQ(skies(), 2);
  EXPECT_EQ(log.count("HDRI file not found: "), 1u);

  log.clear();
  // Unlike "sky.hdr" in the table above, this file does not exist, which shows that the search
  // comes before the check of the format.
  name_sky("gone.hdr");
  app.update_frames(4, 250ms);
  EXPECT_EQ(log.count("HDRI file not found: "), 1u);
  EXPECT_FALSE(log.contains("Skipping HDRI"));
}

TEST_F(SkyboxTest, LeavingTheGameTakesTheSkyOffTheCameras) {
  write("sky.ktx2", cube_ktx2());
  name_sky("sky.ktx2");
  settle();
  ASSERT_EQ(skies(), 2);
  cleanup_skybox(app.world());
  // The removal from the cameras is queued as commands, so the flush is needed before counting.
  app.world().flush();
  EXPECT_EQ(skies(), 0);
  EXPECT_FALSE(app.world().contains_resource<HdriState>());
  // Without a named sky the systems do nothing.
  app.update_frames(3, 250ms);
  EXPECT_FALSE(app.world().contains_resource<HdriState>());
}

}  // namespace
}  // namespace client::rendering
