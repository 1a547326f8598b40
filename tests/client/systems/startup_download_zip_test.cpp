/*
 * Runs extract_zip against a cache folder inside a fresh temporary directory and judges it by what
 * is left on disk. A test feeds it an archive, usually built in memory by build_zip, then checks
 * the returned value or error text and compares the folder with an exact list of names. That list
 * matters as much as the file contents, since it would also reveal escaped files, half-written
 * ones and leftovers. The failing cases share one rule: an archive that is refused changes nothing
 * in the cache, even when its earlier entries were fine. Skipped names are the exception, because
 * they only log a warning and the rest is still extracted.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <fmt/format.h>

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
  // Hidden names are listed too, so a temporary file left behind by a failed extraction makes the
  // comparison fail.
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(entry.path(), dir).string());
  }
  // Directory iteration has no fixed order, so callers could not compare with a literal list
  // without this. Expected lists must be in byte order: "." sorts before letters, and a folder
  // comes before what it holds.
  std::sort(names.begin(), names.end());
  return names;
}

class ExtractZip : public testing::Test {
 protected:
  // The cache sits one level down so that escapes would land, visibly, in root.
  test::TempDir root;
  // Initialised from root, so it has to stay declared after it: members are set up in the order of
  // declaration.
  fs::path cache = root.path() / "cache";
  void SetUp() override { fs::create_directories(cache); }
};

// Three things are checked at once: decoding by each of the four methods, replacing a file that is
// already there, and creating folders.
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

  // The second call sits in the failure message, which is evaluated only when the assertion fails,
  // so a passing run extracts once.
  ASSERT_TRUE(extract_zip(zip, cache)) << extract_zip(zip, cache).error();

  EXPECT_EQ(test::read_file(cache / "sound" / "a.ogg"), "stored");
  EXPECT_EQ(test::read_file(cache / "textures" / "b.png"), big);
  EXPECT_EQ(test::read_file(cache / "models" / "c.glb"), big + "bz");
  EXPECT_EQ(test::read_file(cache / "d" / "e.txt"), "zstd");
  // Only "sound" has a folder entry of its own; "d", "models" and "textures" must be made from the
  // file names. The leading "./" of "./d/e.txt" leaves no trace in the result.
  EXPECT_EQ(tree(cache),
            (std::vector<std::string>{"d", "d/e.txt", "models", "models/c.glb", "sound",
                                      "sound/a.ogg", "textures", "textures/b.png"}));
}

TEST_F(ExtractZip, SkipsUnsafeNamesAndLinksWithAWarningAndGoesOn) {
  engine::log::Capture capture;
  // The rule is stricter than "does it leave the folder": "a..b" would stay inside and is still
  // skipped. "a/../../up2.txt" starts inside and climbs out only at its second "..", and "." names
  // the cache itself.
  const std::vector<std::string> unsafe = {
      "/abs.txt", "../up.txt", "a/../../up2.txt", "a..b", "C:drive.txt", "\\back.txt", "."};
  std::vector<ZipEntry> entries;
  for (const auto& name : unsafe) entries.push_back({.name = name, .data = "evil"});
  // The seven names above and this link make eight warnings; "ok.txt", placed last, proves that
  // extraction goes on after them.
  entries.push_back({.name = "link", .data = "../../outside", .symlink = true});
  entries.push_back({.name = "ok.txt", .data = "fine"});

  ASSERT_TRUE(extract_zip(test::build_zip(entries), cache));

  // Listed from root, not from cache, so that a "../up.txt" that got through would appear next to
  // the cache folder. A file written to an absolute path would not show here; the warning count
  // covers that one.
  EXPECT_EQ(tree(root.path()), (std::vector<std::string>{"cache", "cache/ok.txt"}));
  // One warning per skipped entry (the reader shows a leading backslash as a slash).
  EXPECT_EQ(capture.count("Skipping unsafe ZIP entry path: "), unsafe.size() + 1);
  EXPECT_TRUE(capture.contains("Skipping unsafe ZIP entry path: ../up.txt"));
  EXPECT_TRUE(capture.contains("Skipping unsafe ZIP entry path: link"));
}

TEST_F(ExtractZip, CorruptLaterEntryLeavesThePreviousPackWhole) {
  test::write_file(cache / "first.txt", "old one");
  test::write_file(cache / "third.txt", "old three");
  // The damaged entry is in the middle on purpose. "first.txt" reads well before the failure and
  // must still not replace the old file, so files may go into place only after the whole archive
  // has been read.
  const std::string zip = test::build_zip({
      {.name = "first.txt", .data = "one"},
      {.name = "second.txt", .data = std::string(10'000, 's'), .corrupt = true},
      {.name = "third.txt", .data = "three"},
  });

  auto result = extract_zip(zip, cache);

  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to read file from ZIP: ")) << result.error();
  // The exact list also rules out a partial "second.txt" and any temporary file.
  EXPECT_EQ(tree(cache), (std::vector<std::string>{"first.txt", "third.txt"}));
  EXPECT_EQ(test::read_file(cache / "first.txt"), "old one");
  EXPECT_EQ(test::read_file(cache / "third.txt"), "old three");
}

TEST_F(ExtractZip, EntryAndTotalSizeLimitsStopTheExtraction) {
  const std::string zip = test::build_zip({
      {.name = "a.bin", .data = std::string(600, 'a')},
      {.name = "b.bin", .data = std::string(600, 'b')},
  });
  // Both entries hold 600 bytes. With the first limits "a.bin" alone breaks the 500 byte entry
  // limit, while the total of 1,200 stays under 10,000. With the second each entry fits in 1,000,
  // and only the sum of 1,200 goes over.
  for (ZipLimits limits : {ZipLimits{.max_entry_bytes = 500, .max_total_bytes = 10'000},
                           ZipLimits{.max_entry_bytes = 1000, .max_total_bytes = 1000}}) {
    auto result = extract_zip(zip, cache, limits);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Failed to read file from ZIP: ")) << result.error();
    // Under the second limits "a.bin" fitted and must still be gone. The check also makes sure
    // that the next round starts from an empty folder.
    EXPECT_TRUE(tree(cache).empty());
  }
}

// Makes the cache folder a small file system when the test may mount one (as root); else
// limits the size of any file the process writes, which fails a write the same way.
class SmallDisk {
 public:
  // Construct this before anything is written to the folder, because a mount hides the files
  // already in it.
  explicit SmallDisk(const fs::path& folder) : folder_(folder) {
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
    if (mounted_) return;
    ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with "File too large" instead
    // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit again,
    // so keeping rlim_max is what lets the destructor restore the old value. At 65,536 bytes a
    // file of 40,000 still fits and one of 300,000 does not.
    rlimit small{64 * 1024, saved_limit_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  // Undoes whichever of the two the constructor did. As a local of the test body it runs before
  // the fixture removes its temporary directory, so the mount is detached by then; MNT_DETACH
  // works even if a file in it is still open.
  ~SmallDisk() {
    if (mounted_) {
      ::umount2(folder_.c_str(), MNT_DETACH);
      return;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
    ::signal(SIGXFSZ, SIG_DFL);
  }
  // A copy would unmount the folder or reset the limit a second time, and too early.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  // Filled only when the mount failed, and read by the destructor only in that case.
  rlimit saved_limit_{};
};

TEST_F(ExtractZip, AFullDiskLeavesThePreviousPackWhole) {
  SmallDisk disk(cache);
  // No reserve of free space is asked for, so the reserve is not what stops a pack on a disk of
  // 256 KiB.
  const ZipLimits any_room{.min_free_bytes = 0};
  // Two old files of 40,000 bytes and a new one of 40,000 fit in 262,144 bytes; the 300,000 of the
  // new "b.ogg" fit neither there nor under the file size limit.
  const std::string old_a(40'000, 'a'), old_b(40'000, 'b');
  ASSERT_TRUE(extract_zip(test::build_zip({{.name = "sound/a.ogg", .data = old_a},
                                           {.name = "sound/b.ogg", .data = old_b}}),
                          cache, any_room));
  // The new pack's second file does not fit.
  auto result =
      extract_zip(test::build_zip({{.name = "sound/a.ogg", .data = std::string(40'000, 'A')},
                                   {.name = "sound/b.ogg", .data = std::string(300'000, 'B')}}),
                  cache, any_room);

  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to write file: ")) << result.error();
  // The new "a.ogg" could be written in full before "b.ogg" failed, so neither it nor a temporary
  // copy may remain.
  EXPECT_EQ(tree(cache), (std::vector<std::string>{"sound", "sound/a.ogg", "sound/b.ogg"}))
      << (disk.mounted() ? "on a small file system" : "under a file size limit");
  // Compared as a whole, so a failure does not print 40 KB.
  EXPECT_TRUE(test::read_file(cache / "sound" / "a.ogg") == old_a) << "a.ogg is not the old one";
  EXPECT_TRUE(test::read_file(cache / "sound" / "b.ogg") == old_b) << "b.ogg is not the old one";
}

TEST_F(ExtractZip, CompressionMethodsAPackDoesNotUseAreRefusedBeforeAnyData) {
  // The data of "b.txt" is really stored and only its header says 98, so the refusal must rest on
  // the declared number. "a.txt" is valid and comes first, which shows that no entry is written
  // before all have been checked.
  const std::string ppmd = test::build_zip(
      {{.name = "a.txt", .data = "fine", .method = ZipMethod::Store},
       {.name = "b.txt", .data = "ppmd", .method = ZipMethod::Store, .declared_method = 98}});
  // The same, with only the local header naming PPMd.
  std::string local_only = ppmd;
  // The last central directory header is that of "b.txt". Its method field starts at offset 10,
  // low byte first, so one zero turns 98 into 0 (stored) and leaves the local header as it was.
  const std::size_t central = local_only.rfind("PK\x01\x02");
  local_only[central + 10] = 0;
  struct Case {
    const char* name;
    std::string zip;
    const char* error;
  };
  // The last archive passes its length, 53, because its bytes include zeros and a plain C string
  // would end at the first. Its missing directory is what gets reported, not the method in its
  // local header.
  const std::vector<Case> cases = {
      {"PPMd", ppmd,
       "Failed to open ZIP: an entry uses compression method 98, which a pack may not use"},
      {"PPMd in the local header only", local_only,
       "Failed to open ZIP: an entry uses compression method 98, which a pack may not use"},
      {"LZMA",
       test::build_zip(
           {{.name = "c.txt", .data = "x", .method = ZipMethod::Store, .declared_method = 14}}),
       "Failed to open ZIP: an entry uses compression method 14, which a pack may not use"},
      // What the fuzzer found: a lone local header declaring PPMd, no central directory.
      {"no central directory",
       std::string("PK\x03\x04\x0a\x00\x00\x08\x62\x00\x00\x00\x21\x00\xc2\x41\x24\x35\x03\x00"
                   "\x00\x00\x03\x00\x00\x00\x0b\x00\x00\x00s/donau.ogga\x04\x03tcKPb0(\xb5\x00",
                   53),
       "Failed to open ZIP: no central directory"},
  };
  for (const Case& c : cases) {
    auto result = extract_zip(c.zip, cache);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    EXPECT_TRUE(tree(cache).empty()) << c.name;
  }
  // An archive with no entries is a success that yields an empty list, not an error.
  EXPECT_EQ(extract_zip(test::build_zip({}), cache), std::vector<PackEntry>{});
}

// Each is refused while it has written little: the whole pack would be far more.
TEST_F(ExtractZip, BombsAreRefusedEarly) {
  // 4,194,304 zeros go over 1000:1 as soon as they pack into fewer than about 4,194 bytes.
  const std::string zeros(4 << 20, '\0');
  // Bytes that do not compress, more than the reader hands on at once.
  std::string noise(1 << 20, '\0');
  std::uint32_t state = 1;
  // A linear congruential generator with a fixed seed, so each run gets the same bytes. Unsigned
  // overflow wraps by definition, and the top byte is taken because the low bits of such a
  // generator repeat after short periods. The first step gives 1,015,568,748, whose top byte is
  // 60.
  for (char& c : noise) c = static_cast<char>((state = state * 1'664'525u + 1'013'904'223u) >> 24);
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    ZipLimits limits;
    std::string error;
  };
  // Empty limits mean the defaults. The two entries of 900,000 bytes are there for the ratio over
  // the pack as a whole, 1,800,000 bytes together. The last case asks for 2^62 bytes to stay free,
  // more than a disk has, so even a pack of one byte is refused.
  const std::vector<Case> cases = {
      {"an entry past the size its header declares",
       {{.name = "a.bin", .data = noise, .declared_size = 1000}},
       {},
       "Failed to read file from ZIP: entry larger than the 1000 bytes its header declares"},
      {"an entry compressed more than 1000:1",
       {{.name = "b.bin", .data = zeros, .method = ZipMethod::Zstd}},
       {},
       "Failed to read file from ZIP: compressed more than 1000:1"},
      {"entries of less than a megabyte each, compressed more than 1000:1 together",
       {{.name = "c.bin", .data = zeros.substr(0, 900'000), .method = ZipMethod::Bzip2},
        {.name = "d.bin", .data = zeros.substr(0, 900'000), .method = ZipMethod::Bzip2}},
       {},
       "Failed to read file from ZIP: compressed more than 1000:1"},
      {"a pack that would leave too little room on the disk",
       {{.name = "e.bin", .data = "e"}},
       {.min_free_bytes = std::uint64_t{1} << 62},
       fmt::format("Failed to write file: the pack would leave less than {} bytes free on the "
                   "cache's disk",
                   std::uint64_t{1} << 62)},
  };
  for (const Case& c : cases) {
    auto result = extract_zip(test::build_zip(c.entries), cache, c.limits);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    EXPECT_TRUE(tree(cache).empty()) << c.name;
  }
}

// Left in place, such entries would replace the download's records (so every start would fetch
// the pack again) or a file being written.
TEST_F(ExtractZip, NamesOfTheCachesOwnFilesAreSkippedAsUnsafe) {
  test::write_file(cache / ".etags", "pack.zip\t\"v1\"");
  engine::log::Capture capture;
  // "./.packs" checks that the name is compared after its "./" is dropped. The ".part-" names are
  // refused below a folder as well, and also when the folder itself is called that.
  const std::vector<std::string> own = {".etags", ".packs", "./.packs", "sound/.a.ogg.part-123-4",
                                        ".pack.part-99-0/x.ogg"};
  std::vector<ZipEntry> entries;
  for (const auto& name : own) entries.push_back({.name = name, .data = "evil"});
  // The record names are reserved only at the top of the cache, so the same name one folder down
  // is an ordinary file.
  entries.push_back({.name = "sound/.etags", .data = "just a file"});

  ASSERT_TRUE(extract_zip(test::build_zip(entries), cache));

  EXPECT_EQ(tree(cache), (std::vector<std::string>{".etags", "sound", "sound/.etags"}));
  // The old record must survive byte for byte, not merely exist.
  EXPECT_EQ(test::read_file(cache / ".etags"), "pack.zip\t\"v1\"");
  EXPECT_EQ(capture.count("Skipping unsafe ZIP entry path: "), own.size());
}

TEST_F(ExtractZip, NotAZipIsAnOpenError) {
  // Text in place of an archive, such as a web page, has to fail on opening, before entries come
  // into it.
  auto result = extract_zip("<html>not found</html>", cache);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to open ZIP: ")) << result.error();
}

}  // namespace
}  // namespace client::systems
