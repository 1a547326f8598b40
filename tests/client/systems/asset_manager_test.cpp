/*
 * Drives a ClientAssetManager as a server session would: asset lists come in, cached files are
 * checked on a real I/O pool, chunks arrive, and the outcome is read from the manager's fields,
 * the cache folder and the captured log. The Cache fixture holds these together. Its settle() has
 * to run after a list or a last chunk, before anything that depends on hashing is checked, because
 * that work ends on other threads. The retry delays at the end need no fixture and are checked as
 * a plain function.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/assets/file_hash.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/protocol/debug_format.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace client::systems {
namespace {

namespace fs = std::filesystem;
namespace protocol = quarvel::protocol;
using namespace std::chrono_literals;

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// Size and hash both come from content, so a file holding the same text matches the entry, while a
// file with other text differs in size or in hash.
protocol::AssetMetadata listed(std::uint32_t id, std::string name, const std::string& content) {
  return {AssetId{id}, std::move(name), content.size(), quarvel::assets::xxh3_64(bytes_of(content)),
          std::nullopt};
}

// A manager on a cache folder of its own, with its own I/O pool.
struct Cache {
  // Members are built in this order: the temporary directories must stand before manager asks
  // asset_cache_root() for its folder, and io must exist before it is passed to create().
  test::TempAppDirs dirs;
  engine::log::Capture log;
  std::shared_ptr<engine::TaskPool> io = std::make_shared<engine::TaskPool>("io", 2);
  ClientAssetManager manager =
      ClientAssetManager::create(quarvel::app_dirs::asset_cache_root(), io);
  // Simulated clock for poll_asset_work. It keeps its value between settle() calls, so the manager
  // sees time move forward only.
  engine::Duration now{};

  fs::path file(const std::string& name) const { return manager.cache_dir / name; }

  // Polls until the file checks and a verification in progress have ended.
  void settle() {
    // At most 5000 rounds with a sleep of 1 ms each, so a stuck pool fails the test after some
    // seconds instead of hanging it.
    for (int i = 0; i < 5000; ++i) {
      now += 1ms;
      poll_asset_work(manager, now);
      // A download without a verification does not hold the loop up: it may still lack chunks,
      // which polling alone would not bring.
      const bool verifying =
          manager.current_download && manager.current_download->verification.valid();
      if (manager.checks.empty() && !verifying) return;
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the I/O pool did not finish";
  }

  // Every file in the cache folder, temporary ones included.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    // Paths are relative with forward slashes so that they compare directly with cache names.
    // Folders are left out, so a tree of empty folders counts as no files.
    for (const auto& entry : fs::recursive_directory_iterator(manager.cache_dir))
      if (entry.is_regular_file())
        names.push_back(entry.path().lexically_relative(manager.cache_dir).generic_string());
    // Directory iteration has no set order, so the names are sorted before tests compare them.
    std::ranges::sort(names);
    return names;
  }
};

// Sets access and modification time to a whole second, so a rewritten file can get back exactly
// the time it had. A failed assertion here ends this helper, not the calling test.
void set_modified(const fs::path& path, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(AssetManager, ListedNamesMustStayInTheCacheAndUnderTheSizeCap) {
  struct Case {
    std::string name;
    std::uint64_t size;
    std::optional<std::string> cache_name;  // none: refused
  };
  // Climbing is judged over the whole path: models/../../up.glb goes one folder down and two up,
  // which ends above the cache. The size cap is inclusive, so kMaxAssetSize passes and one byte
  // more is refused.
  const Case cases[] = {
      {"chair.glb", 10, "chair.glb"},
      {"models/chair.glb", 10, "models/chair.glb"},
      {"./models/./lamp.glb", 10, "models/lamp.glb"},
      {"../up.glb", 10, std::nullopt},
      {"models/../../up.glb", 10, std::nullopt},
      {"/etc/passwd", 10, std::nullopt},
      {"C:chair.glb", 10, std::nullopt},
      {"", 10, std::nullopt},
      {"models/", 10, std::nullopt},
      {"big.glb", kMaxAssetSize, "big.glb"},
      {"bigger.glb", kMaxAssetSize + 1, std::nullopt},
  };
  Cache cache;
  std::vector<protocol::AssetMetadata> list;
  // The id is the index of the case, which lets the loop below find each result and makes the ids
  // in needed_assets read as case numbers.
  for (std::uint32_t i = 0; i < std::size(cases); ++i)
    list.push_back({AssetId{i}, cases[i].name, cases[i].size, 0, std::nullopt});
  handle_asset_list(cache.manager, list);
  cache.settle();
  for (std::uint32_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto entry = cache.manager.asset_list.find(AssetId{i});
    if (!cases[i].cache_name) {
      EXPECT_EQ(entry, cache.manager.asset_list.end());
      continue;
    }
    ASSERT_NE(entry, cache.manager.asset_list.end());
    EXPECT_EQ(entry->second.cache_name, *cases[i].cache_name);
  }
  // Seven refused and four known entries account for all eleven cases.
  EXPECT_EQ(cache.log.count("Refusing asset"), 7u);
  EXPECT_EQ(list_known_assets(cache.manager).size(), 4u);
  // Only what was listed is asked for, in list order; nothing is written.
  EXPECT_EQ(cache.manager.needed_assets,
            (std::vector<AssetId>{AssetId{0}, AssetId{1}, AssetId{2}, AssetId{9}}));
  EXPECT_TRUE(cache.files().empty());
}

TEST(AssetManager, CachedFilesCountBySizeAndHashAndAreHashedOncePerVersion) {
  Cache cache;
  // bad.glb has the same 11 bytes in length as the listed content, so only its hash gives it away;
  // short.glb has 5 bytes and already fails on size.
  test::write_file(cache.file("good.glb"), "model bytes");
  test::write_file(cache.file("bad.glb"), "other bytes");
  test::write_file(cache.file("short.glb"), "model");
  // A fixed time, so that the rewrites below can restore it and look like the same version of the
  // file.
  set_modified(cache.file("good.glb"), 1'000'000);
  const std::vector<protocol::AssetMetadata> list{
      listed(1, "good.glb", "model bytes"), listed(2, "bad.glb", "model bytes"),
      listed(3, "short.glb", "model bytes"), listed(4, "missing.glb", "model bytes")};
  handle_asset_list(cache.manager, list);
  EXPECT_TRUE(cache.manager.available_assets.empty());  // hashing is not done on this thread
  cache.settle();
  EXPECT_TRUE(cache.manager.available_assets.contains(AssetId{1}));
  EXPECT_EQ(cache.manager.needed_assets,
            (std::vector<AssetId>{AssetId{2}, AssetId{3}, AssetId{4}}));
  EXPECT_TRUE(cache.log.contains("Asset AssetId(1) (good.glb) already cached"));
  EXPECT_TRUE(
      cache.log.contains("Asset AssetId(2) (bad.glb) cached but invalid, will re-download"));
  EXPECT_TRUE(cache.log.contains("Asset AssetId(3) (short.glb) cached but invalid"));
  // A file that is absent is simply needed; the message about an invalid copy is kept for files
  // that exist.
  EXPECT_FALSE(cache.log.contains("AssetId(4) (missing.glb) cached"));
  EXPECT_TRUE(cache.log.contains("3 assets need downloading, 1 already cached"));

  // Changed bytes under the same size and time are not read again: the remembered hash holds.
  auto judged_cached = [&] {
    // Clearing empties the lists but keeps the remembered hashes, which is what the next check
    // relies on.
    clear_asset_manager(cache.manager);
    handle_asset_list(cache.manager, list);
    cache.settle();
    return cache.manager.available_assets.contains(AssetId{1});
  };
  test::write_file(cache.file("good.glb"), "MODEL BYTES");
  set_modified(cache.file("good.glb"), 1'000'000);
  EXPECT_TRUE(judged_cached());
  // A new modification time is a new version: hashed again, and found wrong.
  set_modified(cache.file("good.glb"), 1'000'001);
  EXPECT_FALSE(judged_cached());
  // After the cache folder was emptied nothing is remembered.
  test::write_file(cache.file("good.glb"), "model bytes");
  set_modified(cache.file("good.glb"), 1'000'000);
  EXPECT_TRUE(judged_cached());
  test::write_file(cache.file("good.glb"), "MODEL BYTES");
  set_modified(cache.file("good.glb"), 1'000'000);
  // Without this call the old hash would still answer for this size and time, as it did after the
  // first rewrite.
  forget_cached_files(cache.manager);
  EXPECT_FALSE(judged_cached());
}

TEST(AssetManager, ChunksInAnyOrderMakeTheFileAndCompletionWaitsForTheLast) {
  Cache cache;
  std::string content(10'000, '\0');
  // Without the i / 251 term the bytes would repeat every 256 positions, and data written at a
  // wrong offset could look right.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  auto piece = [&](std::size_t begin, std::size_t end) {
    return bytes_of(content.substr(begin, end - begin));
  };
  handle_asset_list(cache.manager, {listed(5, "models/chair.glb", content)});
  cache.settle();
  handle_asset_start(cache.manager, AssetId{5}, content.size());
  // An asset stops being needed when its transfer starts, not when it ends.
  EXPECT_TRUE(cache.manager.needed_assets.empty());
  handle_asset_chunk(cache.manager, AssetId{5}, 4000, piece(4000, 8000));
  handle_asset_chunk(cache.manager, AssetId{5}, 0, piece(0, 4000));
  // The completion may overtake the last chunk, which travels on another channel.
  EXPECT_TRUE(handle_asset_complete(cache.manager, AssetId{5}));
  EXPECT_TRUE(cache.log.contains("complete with 8000 of 10000 bytes in; waiting for the rest"));
  std::vector<std::uint8_t> rewrite(2000, 0xEE);
  // Bytes 3000 to 5000 touch both chunks already in. The whole chunk is refused: the count stays
  // at 8000, and the final comparison would show any 0xEE that got through.
  handle_asset_chunk(cache.manager, AssetId{5}, 3000, rewrite);
  EXPECT_TRUE(cache.log.contains("chunk at 3000 with 2000 bytes overlaps bytes already received"));
  EXPECT_EQ(cache.manager.current_download->received_bytes, 8000u);
  // This brings the count to 10000. The completion was already noted, so the last chunk itself
  // sets off the verification and no second completion is sent.
  handle_asset_chunk(cache.manager, AssetId{5}, 8000, piece(8000, 10'000));
  cache.settle();
  EXPECT_FALSE(cache.manager.current_download);
  ASSERT_TRUE(cache.manager.available_assets.contains(AssetId{5}));
  EXPECT_EQ(test::read_file(cache.file("models/chair.glb")), content);
  // Only the finished file remains, with no temporary one beside it.
  EXPECT_EQ(cache.files(), std::vector<std::string>{"models/chair.glb"});
  EXPECT_TRUE(cache.log.contains("Asset AssetId(5) (models/chair.glb) downloaded successfully"));
}

// A server's lists add up to at most the entries a game may have: past them new ids are refused
// and counted, while an id listed before may still be listed again.
TEST(AssetManager, ListsTakeAtMostTheEntriesAGameMayHave) {
  const std::uint32_t limit = net::kMaxAssetListEntries;
  Cache cache;
  const auto entry = [](std::uint32_t id) {
    return protocol::AssetMetadata{AssetId{id}, fmt::format("flood/{}.glb", id), 10, id,
                                   std::nullopt};
  };
  std::vector<protocol::AssetMetadata> list;
  for (std::uint32_t id = 0; id < limit + 10; ++id) list.push_back(entry(id));
  // The result is the number of refused entries: ids 0 to limit - 1 fit, the ten after them do
  // not.
  EXPECT_EQ(handle_asset_list(cache.manager, std::move(list)), 10u);
  cache.settle();
  EXPECT_EQ(cache.manager.asset_list.size(), limit);
  EXPECT_FALSE(cache.manager.asset_list.contains(AssetId{limit}));
  // The two new ids are refused, while id 3 between them is already known and passes, so a refusal
  // does not end the list.
  EXPECT_EQ(handle_asset_list(cache.manager, {entry(limit + 20), entry(3), entry(limit + 21)}), 2u);
  cache.settle();
  EXPECT_EQ(cache.manager.asset_list.size(), limit);
  EXPECT_TRUE(cache.manager.asset_list.contains(AssetId{3}));
}

TEST(AssetManager, RetriesWaitTwiceAsLongEachTimeUpToAMinute) {
  const AssetRetryPolicy policy;
  // The delay is 1 s doubled for each further failure: the sixth gives 32 s, and the seventh would
  // give 64 s but is cut to 60 s. Forty failures would mean 2^39 seconds, so the cap must also
  // hold far past the point where it sets in.
  const std::pair<int, engine::Duration> cases[] = {
      {1, 1s}, {2, 2s}, {3, 4s}, {4, 8s}, {5, 16s}, {6, 32s}, {7, 60s}, {8, 60s}, {40, 60s}};
  for (auto [failures, delay] : cases) EXPECT_EQ(retry_delay(policy, failures), delay) << failures;
}

}  // namespace
}  // namespace client::systems
