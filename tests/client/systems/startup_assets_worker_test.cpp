/*
 * Runs the startup download worker, mostly on the test's own thread, against a local HTTP server,
 * and judges it by its final status, its log, the requests made and the files in the cache. A run
 * fetches a text list and goes through its entries: a loose file is kept as it is, while a zip
 * pack is extracted and its ETag and file list are recorded. Those records decide whether a later
 * run fetches the pack again. State passes between runs only through the cache folder, so several
 * tests run the worker repeatedly over the same one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "engine/log/log.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/bin/client/systems/startup_download_etags.hpp"
#include "tests/support/fixtures/zip_builder.hpp"
#include "tests/support/http_server/http_server.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace client::systems {
namespace {

namespace fs = std::filesystem;
constexpr const char* kList = "/quarvel/startup.txt";

class StartupWorker : public testing::Test {
 protected:
  test::HttpServer server;
  test::TempDir root;
  // A folder inside root that does not exist yet: the worker has to create it, and a file that
  // climbs out of it would land in root, where a test can look for it.
  fs::path cache = root.path() / "assets";
  engine::log::Capture capture;

  StartupDownloadConfig config() const {
    return {.asset_host = server.base_url(),
            .cache_dir = cache,
            .list_request = {},
            .entry_request = {},
            .check_request = {},
            .zip_limits = {}};
  }

  // Each run gets a new status record, so no count carries over. The worker returns only when it
  // has ended, which makes this snapshot the final one.
  StartupDownloadStatus run(const StartupDownloadConfig& cfg) {
    auto shared = std::make_shared<SharedStartupStatus>();
    run_startup_download(shared, cfg);
    return shared->snapshot();
  }
  StartupDownloadStatus run() { return run(config()); }

  // Both files in the pack are five bytes long. Without an etag the server sends no such header,
  // and the worker has nothing to compare later.
  void serve_pack(const std::string& name, std::optional<std::string> etag) {
    server.serve(
        "/quarvel/" + name,
        test::HttpResource{.body = test::build_zip({{.name = "sound/click.ogg", .data = "click"},
                                                    {.name = "sound/hover.ogg", .data = "hover"}}),
                           .etag = std::move(etag)});
  }
};

TEST_F(StartupWorker, DownloadsThenServesFromCacheOnTheNextRun) {
  // Comment, blank line and outer spaces are dropped, which leaves two entries; the space inside
  // the track's name must survive.
  server.serve(kList, "# startup pack\r\n\r\n  music/menu track.ogg  \r\nui.zip\r\n");
  server.serve("/quarvel/music/menu track.ogg", "ogg bytes");
  serve_pack("ui.zip", "\"v1\"");

  const auto first = run();

  EXPECT_TRUE(first.finished);
  EXPECT_EQ(first.status, "Ready (2/2 assets)");
  EXPECT_EQ(first.completed, 2u);
  EXPECT_EQ(first.total, 2u);
  EXPECT_EQ(test::read_file(cache / "music" / "menu track.ogg"), "ogg bytes");
  EXPECT_EQ(test::read_file(cache / "sound" / "click.ogg"), "click");
  // The archive itself is not kept, so the cache is judged by the extracted files and the records.
  EXPECT_FALSE(fs::exists(cache / "ui.zip"));
  EXPECT_EQ(read_etag_store(cache), (EtagStore{{"ui.zip", "\"v1\""}}));
  EXPECT_TRUE(capture.contains("Saved: music/menu track.ogg"));
  EXPECT_TRUE(capture.contains("Extracted ZIP: ui.zip"));
  EXPECT_TRUE(capture.contains("Startup assets complete: 2/2 downloaded"));

  // Cleared so that messages from the first run cannot satisfy the checks on the second.
  capture.clear();
  EXPECT_EQ(run().status, "Ready (2/2 assets)");
  EXPECT_TRUE(capture.contains("Startup asset already cached: music/menu track.ogg"));
  EXPECT_TRUE(capture.contains("Startup asset unchanged (ETag match): ui.zip"));
  // The counts cover both runs. The second asked nothing about the loose file and sent one HEAD
  // for the pack; the first had no stored tag and so sent none.
  EXPECT_EQ(server.requests("GET", "/quarvel/music/menu track.ogg"), 1u);
  EXPECT_EQ(server.requests("GET", "/quarvel/ui.zip"), 1u);
  EXPECT_EQ(server.requests("HEAD", "/quarvel/ui.zip"), 1u);
}

TEST_F(StartupWorker, PackIsFetchedAgainWhenChangedUntaggedOrItsFilesAreGone) {
  server.serve(kList, "ui.zip\n");
  serve_pack("ui.zip", "\"v1\"");
  run();

  // The tag still matches, but a file of the pack is gone or cut short, while the folder still
  // holds others (a loose file among them): the pack is extracted again, and then left alone.
  test::write_file(cache / "sound" / "loose.ogg", "loose");
  // One file is removed and the other cut from five bytes to two, so the check has to compare
  // sizes as well as look for the names.
  const std::function<void()> damages[] = {
      [&] { fs::remove(cache / "sound" / "hover.ogg"); },
      [&] { test::write_file(cache / "sound" / "click.ogg", "cl"); },
  };
  std::size_t downloads = 1;
  for (const auto& damage : damages) {
    damage();
    capture.clear();
    EXPECT_EQ(run().status, "Ready (1/1 assets)");
    EXPECT_TRUE(capture.contains("Startup asset needs re-extraction (files missing): ui.zip"));
    // Each damage costs exactly one more download: the count goes to 2, then to 3.
    EXPECT_EQ(server.requests("GET", "/quarvel/ui.zip"), ++downloads);
    EXPECT_EQ(test::read_file(cache / "sound" / "hover.ogg"), "hover");
    EXPECT_EQ(test::read_file(cache / "sound" / "click.ogg"), "click");
  }
  capture.clear();
  run();
  EXPECT_TRUE(capture.contains("Startup asset unchanged (ETag match): ui.zip"));
  EXPECT_EQ(server.requests("GET", "/quarvel/ui.zip"), downloads);

  // The contents stay the same and only the tag changes, so the tag alone must bring about the new
  // download.
  serve_pack("ui.zip", "\"v2\"");
  run();
  EXPECT_TRUE(capture.contains("Startup asset changed (ETag mismatch): ui.zip"));
  EXPECT_EQ(read_etag_store(cache), (EtagStore{{"ui.zip", "\"v2\""}}));

  server.serve(kList, "bare.zip\n");
  serve_pack("bare.zip", std::nullopt);
  run();
  run();
  // A pack served without a tag can never be found unchanged, so it is downloaded on both runs,
  // and no HEAD is spent on it.
  EXPECT_EQ(server.requests("GET", "/quarvel/bare.zip"), 2u);
  EXPECT_EQ(server.requests("HEAD", "/quarvel/bare.zip"), 0u);
}

TEST_F(StartupWorker, EarlyFailuresFinishWithTheirStatus) {
  struct Case {
    const char* what;
    std::optional<std::string> list;  // nothing: the list is not served
    bool cache_blocked;
    const char* status;
    const char* missing;  // why the log says the startup assets are missing, once
  };
  // The bytes 0xff and 0xfe never occur in UTF-8, so the second list fails as a whole although its
  // first line is readable.
  for (const Case& c : std::initializer_list<Case>{
           {"list missing", std::nullopt, false, "Error fetching asset list",
            " could not be fetched: "},
           {"list not UTF-8", std::string("a.ogg\n\xff\xfe\n"), false, "Error parsing asset list",
            " is not UTF-8 text. "},
           {"cache is a file", std::string("a.ogg\n"), true, "Error creating cache directory",
            nullptr},
       }) {
    capture.clear();
    // A folder for each case, because the blocked one puts a plain file where the cache should be.
    test::TempDir dir;
    StartupDownloadConfig cfg = config();
    cfg.cache_dir = dir.path() / "assets";
    if (c.cache_blocked) test::write_file(cfg.cache_dir, "not a folder");
    // The server outlives the cases, so the list has to be set or removed for each of them.
    if (c.list)
      server.serve(kList, *c.list);
    else
      server.remove(kList);

    const auto status = run(cfg);

    EXPECT_TRUE(status.finished) << c.what;
    EXPECT_EQ(status.status, c.status) << c.what;
    EXPECT_EQ(status.total, 0u) << c.what;
    EXPECT_EQ(status.completed, 0u) << c.what;
    const std::string missing =
        "Startup assets are missing: the asset list " + server.base_url() + kList;
    // For the blocked cache the common beginning of the message is counted instead and must not
    // occur at all, since the list is not what failed.
    EXPECT_EQ(capture.count(missing + (c.missing ? c.missing : "")), c.missing ? 1u : 0u) << c.what;
    if (c.cache_blocked) {
      // The log says which folder and why.
      EXPECT_TRUE(capture.contains("Error creating cache directory " + cfg.cache_dir.string() +
                                   ": Not a directory"));
    }
  }
}

TEST_F(StartupWorker, RecordsThatCannotBeSavedAreLogged) {
  server.serve(kList, "ui.zip\n");
  serve_pack("ui.zip", "\"v1\"");
  // Folders where the records belong: each save fails, and the next run would download again.
  fs::create_directories(cache / ".etags");
  fs::create_directories(cache / ".packs");

  // The pack itself has landed, so records that cannot be saved do not lower the count.
  EXPECT_EQ(run().status, "Ready (1/1 assets)");

  EXPECT_TRUE(capture.contains("Failed to save the packs' ETags in " + cache.string() + ": "));
  EXPECT_TRUE(capture.contains("Failed to save the packs' file lists in " + cache.string() + ": "));
}

TEST_F(StartupWorker, NetworkDownEndsFinished) {
  StartupDownloadConfig cfg = config();
  {
    // The server goes away at the end of this block, which leaves an address where nothing
    // answers.
    test::HttpServer closed;
    cfg.asset_host = closed.base_url();
  }
  const auto status = run(cfg);
  EXPECT_TRUE(status.finished);
  EXPECT_EQ(status.status, "Error fetching asset list");
}

TEST_F(StartupWorker, EmptyListIsReadyWithNothing) {
  server.serve(kList, "# nothing yet\n\n");
  const auto status = run();
  EXPECT_TRUE(status.finished);
  EXPECT_EQ(status.status, "Ready (0/0 assets)");
  // No pack was listed, so there is no tag to record and no file is made for it.
  EXPECT_FALSE(fs::exists(cache / ".etags"));
}

TEST_F(StartupWorker, CountsOnlyEntriesThatReallyLanded) {
  // Only a.ogg and c.ogg land. The five others each fail at a different step: not found, folder
  // cannot be made, body too large, name refused, archive unreadable. c.ogg comes last to show
  // that earlier failures do not end the run.
  server.serve(kList,
               "a.ogg\nmissing.ogg\nblocked/b.ogg\nhuge.ogg\n../escape.ogg\nbroken.zip\nc.ogg\n");
  server.serve("/quarvel/a.ogg", "a");
  server.serve("/quarvel/blocked/b.ogg", "b");
  server.serve("/quarvel/huge.ogg", test::HttpResource{.streamed_bytes = 1 << 20});
  server.serve("/quarvel/broken.zip", test::HttpResource{.body = "not a zip", .etag = "\"new\""});
  server.serve("/quarvel/c.ogg", "c");
  fs::create_directories(cache);
  test::write_file(cache / "blocked", "a file where a folder should be");
  // The stored tag differs from the one served, so the worker fetches the broken pack instead of
  // skipping it.
  ASSERT_TRUE(write_etag_store(cache, {{"broken.zip", "\"old\""}}));
  StartupDownloadConfig cfg = config();
  // huge.ogg sends 1 MiB, far over these 1024 bytes, and must be given up while it is being read.
  cfg.entry_request.max_body_bytes = 1024;

  const auto status = run(cfg);

  EXPECT_EQ(status.status, "Ready (2/7 assets)");
  EXPECT_TRUE(
      capture.contains("Failed to download missing.ogg: HTTP request failed: HTTP status 404"));
  EXPECT_TRUE(capture.contains("Failed to save blocked/b.ogg: "));
  EXPECT_TRUE(capture.contains("Failed to download huge.ogg: Failed to read response: "));
  EXPECT_TRUE(capture.contains("Skipping startup asset with unsafe name: ../escape.ogg"));
  EXPECT_TRUE(capture.contains("Failed to extract broken.zip: Failed to open ZIP: "));
  EXPECT_FALSE(fs::exists(cache / "huge.ogg"));
  EXPECT_FALSE(fs::exists(root.path() / "escape.ogg"));
  // Both the resolved and the literal form of the path are counted: the name has to be refused
  // before any request is made.
  EXPECT_EQ(server.requests("/escape.ogg") + server.requests("/quarvel/../escape.ogg"), 0u);
  // The failed pack loses its tag so that the next run fetches it again.
  EXPECT_TRUE(read_etag_store(cache).empty());
  // Nothing half-written is left behind.
  for (const auto& entry : fs::recursive_directory_iterator(cache)) {
    EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
  }
}

TEST_F(StartupWorker, OneFailedDownloadInFiveShowsFourOfFive) {
  // 3.ogg is listed but not served, and the two entries after it must still be fetched.
  server.serve(kList, "1.ogg\n2.ogg\n3.ogg\n4.ogg\n5.ogg\n");
  for (const char* name : {"1.ogg", "2.ogg", "4.ogg", "5.ogg"}) {
    server.serve(std::string("/quarvel/") + name, name);
  }
  EXPECT_EQ(run().status, "Ready (4/5 assets)");
  server.serve("/quarvel/3.ogg", "3");
  EXPECT_EQ(run().status, "Ready (5/5 assets)");
  // The second run fetched only what was missing; the first file was not asked for again.
  EXPECT_EQ(server.requests("GET", "/quarvel/1.ogg"), 1u);
}

// The app gives its tasks 400 ms to end once it closes: a download waiting for the next bytes
// of a large file hears the stop at once.
TEST_F(StartupWorker, AStopEndsALargeTransferAtOnce) {
  server.serve(kList, "music/long.ogg\n");
  // With 3 s between chunks the worker is almost surely waiting when the stop comes. A stop
  // noticed only at the next chunk would take far longer than the 400 ms allowed.
  server.serve("/quarvel/music/long.ogg",
               test::HttpResource{.streamed_bytes = std::size_t{64} << 20,
                                  .chunk_delay = std::chrono::milliseconds(3000)});
  auto shared = std::make_shared<SharedStartupStatus>();
  std::stop_source stop;
  const StartupDownloadConfig cfg = config();
  // The lambda refers to local variables, so the thread has to be joined before they go out of
  // scope.
  std::thread worker([&] { run_startup_download(shared, cfg, stop.get_token()); });
  while (!capture.contains("Downloading startup asset: music/long.ogg"))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The message tells that the download was begun, not that bytes are flowing; the short pause
  // lets the transfer get under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto asked = std::chrono::steady_clock::now();
  stop.request_stop();
  // The time is taken after the join, so it covers the whole way until the worker has returned,
  // not just until it noticed the stop.
  worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(400));
  EXPECT_EQ(shared->snapshot().status, "Stopped");
  EXPECT_TRUE(capture.contains("Startup download stopped: the client is closing"));
  EXPECT_FALSE(fs::exists(cache / "music" / "long.ogg"));
}

}  // namespace
}  // namespace client::systems
