/*
 * Checks how poster images are chosen, fetched, decoded, shared and cached, using a real HTTP
 * exchange with a local server. A spawned poster is picked up in the next frame and marked either
 * as loading, when it starts the fetch for its URL, or as waiting, when another poster already has
 * one running. Later frames collect the result and put the texture into each poster's material.
 * PosterLoadingState holds the fetches, the URLs in flight and the image cache, and the tests poll
 * it because replies arrive in real time, not after a fixed number of frames.
 */
#include "src/bin/client/rendering/poster.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "engine/render/components.hpp"
#include "engine/render/render_assets_plugin.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "tests/support/fixtures/image_files.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/http_server/http_server.hpp"

namespace client::rendering::poster {
namespace {

using engine::render::ImageFileFormat;
using engine::render::MeshMaterial3d;
using engine::render::StandardMaterial;

TEST(PosterImageFormat, JpegByContentTypeOrUrlEndingElsePng) {
  struct Case {
    const char* content_type;
    const char* url;
    ImageFileFormat format;
  };
  // Either sign of JPEG is enough, and the URL ending wins even over a content type of image/png.
  // Both comparisons are case-sensitive, so ".JPG" and "IMAGE/JPEG" come out as PNG. PNG is also
  // the answer for types that are neither, such as image/webp, which leaves it to the decoder to
  // reject them.
  for (Case c : {Case{"image/jpeg", "http://h/a", ImageFileFormat::Jpeg},
                 Case{"image/jpg; q=1", "http://h/a.png", ImageFileFormat::Jpeg},
                 Case{"image/png", "http://h/a.jpeg", ImageFileFormat::Jpeg},
                 Case{"image/png", "http://h/a.jpg", ImageFileFormat::Jpeg},
                 Case{"image/png", "http://h/a.JPG", ImageFileFormat::Png},
                 Case{"IMAGE/JPEG", "http://h/a", ImageFileFormat::Png},
                 Case{"image/webp", "http://h/a.webp", ImageFileFormat::Png}}) {
    EXPECT_EQ(poster_image_format(c.content_type, c.url), c.format)
        << c.content_type << " " << c.url;
  }
}

// Posters as the world-object spawner makes them, each with a grey material of its own, and a
// local HTTP server for their images.
class Posters : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_plugins(engine::render::RenderAssetsPlugin{}, PosterPlugin{});
    app.update();
  }
  // A separate material per poster matters: with a shared one, texturing the first poster would
  // change the look of all the others, and the tests could not tell them apart.
  engine::Entity spawn_poster(const std::string& url) {
    StandardMaterial grey;
    grey.base_color = {0.7f, 0.7f, 0.7f, 1.0f};
    auto material = app.world().resource_mut<engine::render::Assets<StandardMaterial>>()->add(grey);
    return app.world().spawn(net::PosterObject{url, false}, MeshMaterial3d{material});
  }
  // Needs a living poster that still has its material, since both lookups are dereferenced
  // unchecked. The reference points into the asset store, so fetch it again after running frames
  // instead of keeping it.
  const StandardMaterial& look(engine::Entity poster) {
    return *app.world().resource<engine::render::Assets<StandardMaterial>>().get(
        app.world().get<MeshMaterial3d>(poster)->handle);
  }
  bool textured(engine::Entity poster) { return look(poster).base_color_texture.has_value(); }
  // Call this only once textured() is true, because the optional texture is dereferenced without a
  // check.
  const engine::render::Image& image_of(engine::Entity poster) {
    return *app.world().resource<engine::render::Assets<engine::render::Image>>().get(
        *look(poster).base_color_texture);
  }
  const PosterLoadingState& state() { return app.world().resource<PosterLoadingState>(); }
  // No fetch is left running or queued. Components may still change a little later, so tests that
  // look at waiting posters wait for their marker as well.
  bool idle() { return state().fetches.empty(); }
  bool run_until(const std::function<bool()>& done) { return app.update_until(done); }

  test::HeadlessApp app;
  test::HttpServer http;
  engine::log::Capture log;
};

TEST_F(Posters, TwoPostersWithOneUrlShareOneFetchAndOneImage) {
  http.serve("/red.png", test::solid_png(2, 2, {200, 10, 10, 255}));
  const std::string url = http.url("/red.png");
  const engine::Entity first = spawn_poster(url), second = spawn_poster(url);
  // Both posters are seen in the same frame, so the first one owns the fetch and the second can
  // only wait for it.
  app.update();
  EXPECT_TRUE(app.world().has<PosterLoadingTask>(first));
  EXPECT_TRUE(app.world().has<PosterWaitingForImage>(second));
  ASSERT_TRUE(run_until([&] { return textured(first) && textured(second); }));
  EXPECT_EQ(http.requests("GET", "/red.png"), 1u);
  EXPECT_EQ(look(first).base_color_texture, look(second).base_color_texture);
  // The material's colour multiplies the texture, so the grey of 0.7 has to become white or the
  // picture would be shown darkened.
  EXPECT_EQ(look(first).base_color, glm::vec4(1.0f));
  // Decoded as linear data: the bytes as they are.
  EXPECT_EQ(image_of(first).format, engine::render::ImageFormat::Rgba8Unorm);
  EXPECT_EQ(image_of(first).pixels[0], 200);
  EXPECT_TRUE(log.contains("Applied texture to poster: " + url));
  EXPECT_TRUE(log.contains("Applied cached texture to waiting poster: " + url));

  // A later poster with the URL is textured in its first frame, with no fetch.
  const engine::Entity third = spawn_poster(url);
  app.update();
  EXPECT_EQ(look(third).base_color_texture, look(first).base_color_texture);
  EXPECT_FALSE(app.world().has<PosterLoadingTask>(third));
  EXPECT_EQ(http.requests("GET", "/red.png"), 1u);
  EXPECT_TRUE(app.world().get<net::PosterObject>(third)->image_requested);
}

TEST_F(Posters, AFailedFetchLeavesThePosterGreyAndALaterPosterTriesAgain) {
  const std::string url = http.url("/missing.png");
  const engine::Entity first = spawn_poster(url), waiting = spawn_poster(url);
  app.update();
  // The fetch can be gone before the waiting poster has been released, so both conditions are
  // awaited before the checks.
  ASSERT_TRUE(
      run_until([&] { return idle() && !app.world().has<PosterWaitingForImage>(waiting); }));
  EXPECT_FALSE(textured(first));
  EXPECT_EQ(look(first).base_color, glm::vec4(0.7f, 0.7f, 0.7f, 1.0f));
  EXPECT_TRUE(log.contains("Failed to fetch poster image from " + url));
  EXPECT_TRUE(log.contains(fmt::format("Failed to load poster image for entity {}", first)));
  EXPECT_TRUE(log.contains("Poster image load failed for waiting poster: " + url));
  // If the URL stayed in flight after a failure, later posters would wait for a fetch that no
  // longer exists.
  EXPECT_TRUE(state().in_flight.empty());

  // The same URL now has an image. The second request proves that the failure was not cached, and
  // that it was the new poster, not the old ones, that caused the retry.
  http.serve("/missing.png", test::solid_png(1, 1, {1, 2, 3, 255}));
  const engine::Entity later = spawn_poster(url);
  ASSERT_TRUE(run_until([&] { return textured(later); }));
  EXPECT_EQ(http.requests("GET", "/missing.png"), 2u);
  EXPECT_FALSE(textured(first));  // never tried again
}

TEST_F(Posters, APosterDespawnedMidFetchDoesNotHoldItsUrl) {
  http.serve("/slow.png", test::HttpResource{.body = test::solid_png(1, 1, {9, 9, 9, 255}),
                                             .delay = std::chrono::milliseconds(300)});
  const std::string url = http.url("/slow.png");
  const engine::Entity gone = spawn_poster(url);
  app.update();
  // Waiting until the server has the request makes sure that the despawn hits a fetch under way;
  // the 300 ms delay keeps the reply from arriving first.
  ASSERT_TRUE(run_until([&] { return http.requests("GET", "/slow.png") == 1; }));
  app.world().despawn(gone);
  // One frame is enough to notice that the owner is gone and to drop both the fetch and the URL.
  // Otherwise the next poster with this URL would wait for a result that nobody collects.
  app.update();
  EXPECT_TRUE(state().in_flight.empty());
  EXPECT_TRUE(idle());
  const engine::Entity later = spawn_poster(url);
  ASSERT_TRUE(run_until([&] { return textured(later); }));
  EXPECT_EQ(http.requests("GET", "/slow.png"), 2u);
}

TEST_F(Posters, AtMostFourFetchesRunAtOnceAndTheRestWaitTheirTurn) {
  std::vector<engine::Entity> posters;
  // Six different URLs, so that no poster can share another's fetch, each answered after 200 ms to
  // keep the running fetches overlapping.
  for (int i = 0; i < 6; ++i) {
    const std::string path = fmt::format("/p{}.png", i);
    http.serve(path, test::HttpResource{.body = test::solid_png(1, 1, {1, 1, 1, 255}),
                                        .delay = std::chrono::milliseconds(200)});
    posters.push_back(spawn_poster(http.url(path)));
  }
  app.update();
  // All six count as fetches at once, including the two that have not sent a request yet, so this
  // number is not the number of open connections.
  EXPECT_EQ(state().fetches.size(), 6u);
  auto started = [&] {
    std::size_t count = 0;
    for (int i = 0; i < 6; ++i) count += http.requests("GET", fmt::format("/p{}.png", i));
    return count;
  };
  ASSERT_TRUE(run_until([&] { return started() == 4; }));
  // 50 ms gives a fifth request time to show up if the limit did not hold, yet is short against
  // the 200 ms for which the first four are kept busy.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(started(), 4u);
  ASSERT_TRUE(run_until([&] {
    return std::all_of(posters.begin(), posters.end(), [&](auto p) { return textured(p); });
  }));
  EXPECT_EQ(started(), 6u);
}

TEST_F(Posters, OversizeBodiesAndImagesAreRefusedWithOneWarningEach) {
  // One byte over 16 MiB, sent as a stream. This counts as a failed fetch, while the next three
  // arrive whole and fail in decoding, which is why their log lines differ.
  http.serve("/huge-body.png", test::HttpResource{.streamed_bytes = (16u << 20) + 1});
  // Only one side is too long in each of these two images, so width and height are shown to be
  // checked separately and not just their product.
  http.serve("/wide.png", test::solid_png(4097, 1, {5, 5, 5, 255}));
  http.serve("/tall.jpg", test::solid_jpeg(1, 4100, {5, 5, 5}));
  http.serve("/webp",
             test::HttpResource{.body = "RIFF\x10\0\0\0WEBPVP8 ", .content_type = "image/webp"});
  const engine::Entity body = spawn_poster(http.url("/huge-body.png"));
  const engine::Entity wide = spawn_poster(http.url("/wide.png"));
  const engine::Entity tall = spawn_poster(http.url("/tall.jpg"));
  const engine::Entity webp = spawn_poster(http.url("/webp"));
  app.update();
  ASSERT_TRUE(run_until([&] { return idle(); }));
  for (engine::Entity poster : {body, wide, tall, webp}) EXPECT_FALSE(textured(poster));
  EXPECT_EQ(log.count("Failed to fetch poster image from " + http.url("/huge-body.png")), 1u);
  EXPECT_EQ(log.count("Failed to decode poster image from " + http.url("/wide.png") +
                      ": image size 4097x1 is out of bounds"),
            1u);
  EXPECT_EQ(log.count("Failed to decode poster image from " + http.url("/tall.jpg") +
                      ": image size 1x4100 is out of bounds"),
            1u);
  EXPECT_EQ(
      log.count("Failed to decode poster image from " + http.url("/webp") + ": not a PNG file"),
      1u);
  // None of the refused images may take up room in the cache or be handed to a later poster.
  EXPECT_EQ(state().cache.size(), 0u);
}

TEST_F(Posters, JpegIsChosenByContentTypeAndPngWithoutOne) {
  // Neither URL has an ending, so the content type alone selects JPEG here, and an empty one falls
  // back to PNG.
  http.serve("/photo", test::HttpResource{.body = test::solid_jpeg(2, 2, {10, 200, 10}),
                                          .content_type = "image/jpeg"});
  http.serve("/bare", test::HttpResource{.body = test::solid_png(1, 1, {0, 0, 250, 255}),
                                         .content_type = ""});
  const engine::Entity photo = spawn_poster(http.url("/photo"));
  const engine::Entity bare = spawn_poster(http.url("/bare"));
  ASSERT_TRUE(run_until([&] { return textured(photo) && textured(bare); }));
  // JPEG is lossy, so green may be off by up to 3; the PNG's blue must be exact.
  EXPECT_NEAR(image_of(photo).pixels[1], 200, 3);
  EXPECT_EQ(image_of(bare).pixels[2], 250);
}

TEST_F(Posters, LogLinesQuoteTheUrlWithoutItsControlCharacters) {
  const engine::Entity poster = spawn_poster("http://127.0.0.1:1/a\n\x1b[31mb.png");
  app.update();
  ASSERT_TRUE(run_until([&] { return idle(); }));
  EXPECT_FALSE(textured(poster));
  // Only the newline and the escape byte are dropped. The printable rest of the colour sequence,
  // "[31m", stays in the line.
  EXPECT_TRUE(log.contains("Starting to load poster image from: http://127.0.0.1:1/a[31mb.png"));
  // The failure is logged with the URL too, so every captured line is searched, not just the
  // starting one.
  for (const auto& line : log.lines()) {
    for (char c : line.message) EXPECT_FALSE(c == '\n' || c == '\x1b') << line.message;
  }
}

TEST_F(Posters, OnlyHttpAndHttpsUrlsAreFetched) {
  // Another scheme takes the ordinary failure path: the poster stays untextured and the fetch is
  // closed like a failed download.
  const engine::Entity poster = spawn_poster("file:///etc/hostname");
  app.update();
  ASSERT_TRUE(run_until([&] { return idle(); }));
  EXPECT_FALSE(textured(poster));
  EXPECT_TRUE(log.contains("Failed to fetch poster image from file:///etc/hostname"));
}

TEST(PosterImageCache, KeepsTheMostRecentlyUsedWithinItsBoundsButNeverAShownImage) {
  engine::render::Assets<engine::render::Image> images;
  PosterImageCache cache;
  std::vector<engine::render::ImageHandle> handles;
  // The byte count is passed in rather than measured, so empty images can play large ones. The
  // callback tells the cache which image is on display at the time of the insert, and only that
  // insert is affected by it.
  auto add = [&](int i, std::size_t bytes, engine::render::AssetId<engine::render::Image> shown) {
    handles.push_back(images.add(engine::render::Image{}));
    cache.insert(std::to_string(i), handles.back(), bytes, [&](auto id) { return id == shown; });
  };
  const engine::render::AssetId<engine::render::Image> none{};
  for (int i = 0; i < 64; ++i) add(i, 1, none);
  cache.use("0");  // 1 is now the least recently used
  // The 65th entry is one too many, and because "0" was just used, "1" is the one to go.
  add(64, 1, none);
  EXPECT_EQ(cache.size(), 64u);
  EXPECT_TRUE(cache.contains("0"));
  EXPECT_FALSE(cache.contains("1"));
  // Shown images stay; the next oldest goes instead.
  add(65, 1, handles[2]);
  EXPECT_TRUE(cache.contains("2"));
  EXPECT_FALSE(cache.contains("3"));
  // 256 MiB of pixels: a large image pushes out as many old ones as it needs.
  add(66, net::kMaxCachedPosterPixelBytes - 10, none);
  EXPECT_LE(cache.pixel_bytes(), net::kMaxCachedPosterPixelBytes);
  // Before this insert there were 64 entries of 1 byte. The new one leaves 10 bytes under the
  // limit, so 54 old entries go and 10 stay: 10 + 1 = 11, with the byte total exactly at the
  // limit, which is allowed.
  EXPECT_EQ(cache.size(), 11u);
  EXPECT_TRUE(cache.contains("66"));
}

}  // namespace
}  // namespace client::rendering::poster
