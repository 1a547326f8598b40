/*
 * Checks the parts of the startup download one at a time: the record files for tags and pack
 * contents, the parsing of the asset list, the URLs made from its names, and the HTTP calls.
 * Parsers get plain text, records are written and read back in temporary folders, and requests go
 * to a local server. Records that are missing or damaged read as empty or shorter ones, without an
 * error.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/bin/client/systems/startup_download_etags.hpp"
#include "src/bin/client/systems/startup_download_packs.hpp"
#include "src/bin/client/systems/startup_download_tools.hpp"
#include "tests/support/http_server/http_server.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace client::systems {
namespace {

TEST(EtagStore, ParsesLinesAtTheFirstTab) {
  struct Case {
    const char* text;
    EtagStore expected;
  };
  // Only the first tab splits a line, so a tag may hold tabs itself. A line without a tab is
  // skipped, the later of two lines for one name wins, and spaces are kept as part of name or tag.
  for (const Case& c : std::initializer_list<Case>{
           {"", {}},
           {"a.zip\t\"v1\"", {{"a.zip", "\"v1\""}}},
           {"a.zip\tW/\"x\ty\"", {{"a.zip", "W/\"x\ty\""}}},
           {"a.zip\t1\r\nb.zip\t2\r\n", {{"a.zip", "1"}, {"b.zip", "2"}}},
           {"no tab here\nb.zip\t2", {{"b.zip", "2"}}},
           {"a.zip\told\na.zip\tnew", {{"a.zip", "new"}}},
           {" a.zip \t tag ", {{" a.zip ", " tag "}}},
       }) {
    EXPECT_EQ(parse_etag_store(c.text), c.expected) << c.text;
  }
}

TEST(EtagStore, WriteReplacesTheFileAndReadsBack) {
  test::TempDir dir;
  test::write_file(dir.path() / ".etags", "dropped line\nold.zip\tx\ty\r\n");

  EtagStore store = read_etag_store(dir.path());
  EXPECT_EQ(store, (EtagStore{{"old.zip", "x\ty"}}));
  store["new.zip"] = "\"n\"";
  ASSERT_TRUE(write_etag_store(dir.path(), store));

  const auto text = test::read_file(dir.path() / ".etags");
  // The text is optional and is dereferenced below, so a missing file has to end the test here.
  ASSERT_TRUE(text);
  EXPECT_FALSE(text->ends_with('\n'));
  // A line skipped on reading is gone after the next write, since the file is made anew from the
  // parsed store.
  EXPECT_EQ(text->find("dropped"), std::string::npos);
  EXPECT_EQ(read_etag_store(dir.path()), store);
  // Only the store itself is left: the temporary file was renamed into place.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(EtagStore, MissingOrNonUtf8FileGivesAnEmptyStore) {
  test::TempDir dir;
  EXPECT_TRUE(read_etag_store(dir.path()).empty());
  // The name before the tab is readable, yet the bad bytes make the whole file count as empty, not
  // just this line.
  test::write_file(dir.path() / ".etags", "a.zip\t\xff\xfe");
  EXPECT_TRUE(read_etag_store(dir.path()).empty());
}

TEST(PackContents, ParsesEachPacksFilesAndDropsAPackWithABrokenLine) {
  // A line holds pack, path and size. "seven" is no number, so music.zip is dropped entirely, its
  // good line included: a shortened list would leave n.ogg unchecked. The line without tabs names
  // no pack and costs nothing else.
  const PackContents contents = parse_pack_contents(
      "ui.zip\tsound/a b.ogg\t12\r\n"
      "ui.zip\tsound/c.ogg\t0\n"
      "no tabs\n"
      "music.zip\tm.ogg\t7\n"
      "music.zip\tn.ogg\tseven\n");
  EXPECT_EQ(contents, (PackContents{{"ui.zip", {{"sound/a b.ogg", 12}, {"sound/c.ogg", 0}}}}));
}

TEST(PackContents, WriteLeavesOutPacksItCannotHoldAndReadsBack) {
  test::TempDir cache;
  // A line break in a path would split its record in two. That pack is left out, and the write
  // still succeeds for the other.
  const PackContents contents{{"ui.zip", {{"sound/a.ogg", 3}}},
                              {"odd.zip", {{"line\nbreak.ogg", 1}}}};
  ASSERT_TRUE(write_pack_contents(cache.path(), contents));
  EXPECT_EQ(read_pack_contents(cache.path()), (PackContents{{"ui.zip", {{"sound/a.ogg", 3}}}}));
  EXPECT_TRUE(read_pack_contents(cache.path() / "missing").empty());
}

TEST(StartupList, TrimsLinesAndDropsBlanksAndComments) {
  // A comment may be indented, a line with only a tab counts as blank, and the last line counts
  // without a line break.
  EXPECT_EQ(
      parse_startup_list("  sound/step.ogg \r\n# comment\n\n   # indented comment\r\n\t\npack.zip"),
      (std::vector<std::string>{"sound/step.ogg", "pack.zip"}));
  EXPECT_TRUE(parse_startup_list("# only\n\n").empty());
}

TEST(StartupEntryUrl, PercentEncodesEachSegment) {
  struct Case {
    const char* name;
    const char* url;
  };
  // Slashes stay as separators. A bare # or ? would cut the path short, and % has to become %25 so
  // that it is not read as an escape. The two UTF-8 bytes of the umlaut are encoded one by one,
  // and the host's closing slash is not doubled.
  for (const Case& c : std::initializer_list<Case>{
           {"pack.zip", "https://h.test/quarvel/pack.zip"},
           {"sound/a b.ogg", "https://h.test/quarvel/sound/a%20b.ogg"},
           {"x#1?y=2&z%.png", "https://h.test/quarvel/x%231%3Fy%3D2%26z%25.png"},
           {"m\xc3\xbcll.glb", "https://h.test/quarvel/m%C3%BCll.glb"},
       }) {
    EXPECT_EQ(startup_entry_url("https://h.test/", c.name), c.url) << c.name;
  }
}

TEST(FetchUrl, ReturnsBodyWithEtagElseLastModified) {
  test::HttpServer server;
  const std::string date = "Wed, 01 Jan 2025 00:00:00 GMT";
  server.serve("/both", test::HttpResource{.body = "b", .etag = "\"e\"", .last_modified = date});
  server.serve("/dated", test::HttpResource{.body = "d", .last_modified = date});
  server.serve("/bare", test::HttpResource{.body = "n"});

  // With both headers present the ETag is taken; the date serves only when there is none.
  EXPECT_EQ(fetch_url(server.url("/both"))->tag, "\"e\"");
  EXPECT_EQ(fetch_url(server.url("/dated"))->tag, date);
  auto bare = fetch_url(server.url("/bare"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->body, "n");
  // Having no tag is told apart from having an empty one.
  EXPECT_EQ(bare->tag, std::nullopt);
}

TEST(FetchUrl, ErrorsCarryTheirPrefix) {
  test::HttpServer server;
  server.serve("/big", std::string(2048, 'x'));

  // The prefix shows the step that failed: a bad status fails the request, while the 2048-byte
  // body against a limit of 1024 fails during reading.
  EXPECT_EQ(fetch_url(server.url("/missing")).error(), "HTTP request failed: HTTP status 404");
  EXPECT_TRUE(fetch_url(server.url("/big"), {.max_body_bytes = 1024})
                  .error()
                  .starts_with("Failed to read response: "));
}

TEST(CheckEtag, ComparesEtagElseLastModified) {
  test::HttpServer server;
  server.serve("/tagged.zip", test::HttpResource{.etag = "\"v2\"", .last_modified = "old"});
  server.serve("/dated.zip", test::HttpResource{.last_modified = "Mon"});
  server.serve("/bare.zip", test::HttpResource{.body = "x"});

  struct Case {
    const char* path;
    const char* stored;
    bool unchanged;
  };
  // "old" equals the Last-Modified of tagged.zip but still counts as changed, because an ETag
  // rules out the date. bare.zip sends neither header, so it cannot be found unchanged.
  for (const Case& c : std::initializer_list<Case>{
           {"/tagged.zip", "\"v2\"", true},
           {"/tagged.zip", "old", false},
           {"/dated.zip", "Mon", true},
           {"/dated.zip", "Tue", false},
           {"/bare.zip", "", false},
       }) {
    auto result = check_etag(server.url(c.path), c.stored);
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(*result, c.unchanged) << c.path << " " << c.stored;
  }
  // The comparison works from headers alone, so no pack is transferred just to learn that it is
  // current.
  EXPECT_EQ(server.requests("GET", "/tagged.zip"), 0u);
  // A failed check is an error of its own, not an answer of "changed", so the caller can tell the
  // two apart.
  EXPECT_TRUE(
      check_etag(server.url("/missing.zip"), "x").error().starts_with("HEAD request failed: "));
}

}  // namespace
}  // namespace client::systems
