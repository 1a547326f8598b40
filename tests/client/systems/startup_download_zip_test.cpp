#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/log/log.hpp"
#include "src/bin/client/systems/startup_download_zip.hpp"
#include "tests/support/fixtures/zip_builder.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace client::systems {
namespace {

namespace fs = std::filesystem;
using test::ZipEntry;
using test::ZipMethod;

// The names of every file and folder below `dir`, relative to it.
std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(entry.path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ExtractZip : public testing::Test {
 protected:
  // The cache sits one level down so that escapes would land, visibly, in root.
  test::TempDir root;
  fs::path cache = root.path() / "cache";
  void SetUp() override { fs::create_directories(cache); }
};

TEST_F(ExtractZip, ReadsEveryMethodIntoFoldersAndOverwrites) {
  const std::string big(200'000, 'q');
  test::write_file(cache / "sound" / "a.ogg", "stale");
  const std::string zip = test::build_zip({
      {.name = "sound/", .data = ""},
      {.name = "sound/a.ogg", .data = "stored", .method = ZipMethod::Store},
      {.name = "textures/b.png", .data = big, .method = ZipMethod::Deflate},
      {.name = "models/c.glb", .data = big + "bz", .method = ZipMethod::Bzip2},
      {.name = "./d/e.txt", .data = "zstd", .method = ZipMethod::Zstd},
  });

  ASSERT_TRUE(extract_zip(zip, cache)) << extract_zip(zip, cache).error();

  EXPECT_EQ(test::read_file(cache / "sound" / "a.ogg"), "stored");
  EXPECT_EQ(test::read_file(cache / "textures" / "b.png"), big);
  EXPECT_EQ(test::read_file(cache / "models" / "c.glb"), big + "bz");
  EXPECT_EQ(test::read_file(cache / "d" / "e.txt"), "zstd");
  EXPECT_EQ(tree(cache),
            (std::vector<std::string>{"d", "d/e.txt", "models", "models/c.glb", "sound",
                                      "sound/a.ogg", "textures", "textures/b.png"}));
}

TEST_F(ExtractZip, SkipsUnsafeNamesAndLinksWithAWarningAndGoesOn) {
  engine::log::Capture capture;
  const std::vector<std::string> unsafe = {
      "/abs.txt", "../up.txt", "a/../../up2.txt", "a..b", "C:drive.txt", "\\back.txt", "."};
  std::vector<ZipEntry> entries;
  for (const auto& name : unsafe) entries.push_back({.name = name, .data = "evil"});
  entries.push_back({.name = "link", .data = "../../outside", .symlink = true});
  entries.push_back({.name = "ok.txt", .data = "fine"});

  ASSERT_TRUE(extract_zip(test::build_zip(entries), cache));

  EXPECT_EQ(tree(root.path()), (std::vector<std::string>{"cache", "cache/ok.txt"}));
  // One warning per skipped entry (the reader shows a leading backslash as a slash).
  EXPECT_EQ(capture.count("Skipping unsafe ZIP entry path: "), unsafe.size() + 1);
  EXPECT_TRUE(capture.contains("Skipping unsafe ZIP entry path: ../up.txt"));
  EXPECT_TRUE(capture.contains("Skipping unsafe ZIP entry path: link"));
}

TEST_F(ExtractZip, CorruptLaterEntryKeepsEarlierOnesAndLeavesNoPartialFile) {
  const std::string zip = test::build_zip({
      {.name = "first.txt", .data = "one"},
      {.name = "second.txt", .data = std::string(10'000, 's'), .corrupt = true},
      {.name = "third.txt", .data = "three"},
  });

  auto result = extract_zip(zip, cache);

  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to read file from ZIP: ")) << result.error();
  EXPECT_EQ(tree(cache), (std::vector<std::string>{"first.txt"}));
}

TEST_F(ExtractZip, EntryAndTotalSizeLimitsStopTheExtraction) {
  const std::string zip = test::build_zip({
      {.name = "a.bin", .data = std::string(600, 'a')},
      {.name = "b.bin", .data = std::string(600, 'b')},
  });

  auto per_entry = extract_zip(zip, cache, {.max_entry_bytes = 500, .max_total_bytes = 10'000});
  ASSERT_FALSE(per_entry);
  EXPECT_TRUE(per_entry.error().starts_with("Failed to read file from ZIP: ")) << per_entry.error();
  EXPECT_TRUE(tree(cache).empty());

  auto total = extract_zip(zip, cache, {.max_entry_bytes = 1000, .max_total_bytes = 1000});
  ASSERT_FALSE(total);
  EXPECT_EQ(tree(cache), (std::vector<std::string>{"a.bin"}));
}

TEST_F(ExtractZip, NotAZipIsAnOpenError) {
  auto result = extract_zip("<html>not found</html>", cache);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to open ZIP: ")) << result.error();
}

}  // namespace
}  // namespace client::systems
