/*
 * Checks that writes and cache clearing stay inside the app's own folders, on a real directory
 * tree made anew for each case. A table pairs a tree with a target path and expects write_confined
 * and is_within_app_dirs to agree on it. Further tests cover replacing a file through a staged
 * copy, emptying the asset cache, making folders and joining asset names to a base. The fallback
 * cache in the working folder is tested in a forked child, which sends its failures back through a
 * pipe.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "src/app_dirs/app_dirs.hpp"
#include "src/app_dirs/staged_file.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {
namespace fs = std::filesystem;
using namespace quarvel::app_dirs;
using Dirs = test::TempAppDirs;

fs::path outside(const Dirs& d) {
  return d.root() / "outside";
}
fs::path config_app(const Dirs& d) {
  return d.config() / "quarvel";
}
fs::path cache_app(const Dirs& d) {
  return d.cache() / "quarvel";
}

// The functions take the Dirs because the paths exist only once a case has its own temporary root.
// A null `untouched` means there is no path to look for after a refusal.
struct WriteCase {
  const char* what;
  std::function<void(const Dirs&)> setup;
  std::function<fs::path(const Dirs&)> target;
  bool accepted;
  // What a refused write must not have created.
  std::function<fs::path(const Dirs&)> untouched;
};

TEST(WriteConfined, AcceptsOnlyPathsInsideTheAppFolders) {
  auto none = [](const Dirs&) {};
  const WriteCase cases[] = {
      {"new file under a missing folder chain", none,
       [](auto& d) { return config_app(d) / "a" / "b" / "new.txt"; }, true, nullptr},
      {"data folder", none, [](auto& d) { return d.data() / "quarvel" / "x"; }, true, nullptr},
      {"dot components", none, [](auto& d) { return config_app(d) / "." / "x"; }, true, nullptr},
      {"app folder itself a link to another place",
       [](auto& d) {
         fs::create_directories(d.root() / "elsewhere");
         fs::create_directories(d.cache());
         // The app folder may itself be a link: the write lands in "elsewhere" and is still
         // accepted. Only links further down that lead out are refused.
         fs::create_directory_symlink(d.root() / "elsewhere", cache_app(d));
       },
       [](auto& d) { return cache_app(d) / "assets" / "x"; }, true, nullptr},
      {"sibling folder with a longer name", none,
       [](auto& d) { return d.config() / "quarvel2" / "x"; }, false,
       [](auto& d) { return d.config() / "quarvel2"; }},
      {"outside every base", none, [](auto& d) { return outside(d) / "x"; }, false,
       [](auto& d) { return outside(d); }},
      {"parent references out of a missing path", none,
       [](auto& d) { return config_app(d) / ".." / ".." / "outside.txt"; }, false,
       [](auto& d) { return d.root() / "outside.txt"; }},
      {"parent references even when they stay inside", none,
       [](auto& d) { return config_app(d) / "a" / ".." / "x"; }, false,
       [](auto& d) { return config_app(d) / "x"; }},
      {"new file below a link to an outside folder",
       [](auto& d) {
         fs::create_directories(outside(d));
         fs::create_directories(cache_app(d));
         // The target's own name does not exist yet, so the refusal has to come from resolving its
         // parent folder, not the file.
         fs::create_directory_symlink(outside(d), cache_app(d) / "link");
       },
       [](auto& d) { return cache_app(d) / "link" / "new.txt"; }, false,
       [](auto& d) { return outside(d) / "new.txt"; }},
      {"link to an existing outside file",
       [](auto& d) {
         test::write_file(outside(d) / "file", "keep");
         fs::create_directories(cache_app(d));
         fs::create_symlink(outside(d) / "file", cache_app(d) / "file");
       },
       [](auto& d) { return cache_app(d) / "file"; }, false, nullptr},
      {"dangling link to a missing outside file",
       [](auto& d) {
         fs::create_directories(outside(d));
         fs::create_directories(cache_app(d));
         // The link's target does not exist, so a plain existence check would take the name for
         // free, and opening it for writing would create the file outside.
         fs::create_symlink(outside(d) / "new", cache_app(d) / "dangling");
       },
       [](auto& d) { return cache_app(d) / "dangling"; }, false,
       [](auto& d) { return outside(d) / "new"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Dirs dirs;
    c.setup(dirs);
    fs::path target = c.target(dirs);
    // The predicate is asked before the write, while the target is still in the state that setup
    // left.
    EXPECT_EQ(is_within_app_dirs(target), c.accepted);
    auto written = write_confined(target, "data");
    if (c.accepted) {
      ASSERT_TRUE(written) << written.error().message();
      EXPECT_EQ(test::read_file(target), "data");
    } else {
      ASSERT_FALSE(written);
      // The code compares equal to permission_denied but carries its own message, so callers can
      // test the condition and still show a specific text.
      EXPECT_EQ(written.error(), std::errc::permission_denied);
      EXPECT_EQ(written.error().message(), "Path is outside quarvel directories");
      if (c.untouched) {
        EXPECT_FALSE(fs::exists(c.untouched(dirs)));
      }
    }
  }
}

TEST(WriteConfined, ReplacesTheWholeFileAndLeavesNoTemporaryFiles) {
  Dirs dirs;
  fs::path file = config_app(dirs) / "settings.toml";
  // The old content is longer than the new one, so overwriting in place without truncating would
  // leave a tail that the comparison below shows.
  test::write_file(file, "a much longer old content\n");
  ASSERT_TRUE(write_confined(file, "new\n"));
  EXPECT_EQ(test::read_file(file), "new\n");
  // One entry means that only settings.toml is left; a forgotten temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(config_app(dirs)), fs::directory_iterator()), 1);
}

TEST(WriteConfined, InterruptedWriteLeavesTheOldFileIntact) {
  Dirs dirs;
  fs::path file = config_app(dirs) / "settings.toml";
  test::write_file(file, "old\n");
  auto staged = StagedFile::create(file);
  ASSERT_TRUE(staged);
  ASSERT_TRUE(staged->write("new\n"));
  // A crash here: the new bytes sit in the staged file, the old file is whole.
  EXPECT_EQ(test::read_file(file), "old\n");
  // A later write is not blocked by the leftover.
  ASSERT_TRUE(write_confined(file, "newer\n"));
  EXPECT_EQ(test::read_file(file), "newer\n");
  // The staged file is still usable after another write to the same target. The last commit wins:
  // "newer" gives way to "new", although it was written later.
  ASSERT_TRUE(staged->commit());
  EXPECT_EQ(test::read_file(file), "new\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(config_app(dirs)), fs::directory_iterator()), 1);
}

TEST(ClearAssetCache, LeavesAnEmptyFolderWhateverStoodThere) {
  const std::pair<const char*, std::function<void(const Dirs&)>> cases[] = {
      {"missing", [](const Dirs&) {}},
      {"full", [](const Dirs& d) { test::write_file(cache_app(d) / "assets" / "p" / "f", "x"); }},
      {"plain file", [](const Dirs& d) { test::write_file(cache_app(d) / "assets", "x"); }},
  };
  for (const auto& [what, setup] : cases) {
    SCOPED_TRACE(what);
    Dirs dirs;
    setup(dirs);
    // clear_asset_cache takes no path and finds the folder by itself, so the Dirs above has to
    // exist before the call.
    ASSERT_TRUE(clear_asset_cache());
    fs::path assets = cache_app(dirs) / "assets";
    EXPECT_TRUE(fs::is_directory(assets));
    EXPECT_TRUE(fs::is_empty(assets));
  }
}

TEST(ClearAssetCache, RefusesAnAssetsLinkToOutside) {
  Dirs dirs;
  test::write_file(outside(dirs) / "keep", "x");
  fs::create_directories(cache_app(dirs));
  // Clearing through this link would delete "keep" in the outside folder, so the call must fail
  // before it removes anything.
  fs::create_directory_symlink(outside(dirs), cache_app(dirs) / "assets");
  auto cleared = clear_asset_cache();
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().message(), "Path is outside quarvel directories");
  EXPECT_TRUE(fs::exists(outside(dirs) / "keep"));
}

// A user without a home: HOME unset and no entry in the user database. As root, a user id that
// the database does not know; otherwise only the test's own user, if it has no home.
std::optional<uid_t> homeless_user() {
  const passwd* own = getpwuid(geteuid());
  // An entry with an empty home folder counts as homeless too, just like having no entry.
  if (own == nullptr || own->pw_dir == nullptr || *own->pw_dir == '\0') return geteuid();
  if (geteuid() != 0) return std::nullopt;
  // Tries 100 ids, 54321 to 54420, and gives up if the database knows them all; the test is then
  // skipped.
  for (uid_t uid = 54321; uid < 54421; ++uid)
    if (getpwuid(uid) == nullptr) return uid;
  return std::nullopt;
}

// Without a cache base the asset cache is "asset_cache" in the working folder; writes into it
// (every server asset download) and clearing it are allowed, the folders beside it stay out.
// Runs in a child process, which can take another user's id and working folder.
TEST(WriteConfined, TheFallbackCacheInTheWorkingFolderIsAnAppFolder) {
  const std::optional<uid_t> user = homeless_user();
  if (!user) GTEST_SKIP() << "needs root, or a user without a home";
  test::TempDir work;
  // The child's failed checks travel through this pipe as text, since a gtest failure recorded in
  // the child would not reach the parent.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    std::string failed;
    // Collects failures instead of stopping, so one run reports every step that went wrong. An
    // empty string means success.
    auto check = [&](bool ok, const char* what) {
      if (!ok) failed += std::string(what) + "; ";
    };
    for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      ::unsetenv(name);
    // The order matters: the folder is handed over while the process is still root, because after
    // setuid it could no longer change the owner. If the test already runs as the homeless user,
    // neither call is made.
    check(::getuid() == *user ||
              (::chown(work.path().c_str(), *user, *user) == 0 && ::setuid(*user) == 0),
          "becoming the user without a home");
    check(::chdir(work.path().c_str()) == 0, "working in the temporary folder");
    const fs::path cache = work.path() / "asset_cache";
    // With the variables gone and no home in the database there is no cache base, which is what
    // selects the working folder.
    check(!app_cache_dir() && asset_cache_root() == cache, "the cache in the working folder");
    check(write_confined(cache / "pack" / "model.glb", "data").has_value(),
          "a write into the cache");
    // Preparing creates the parent folder "staged" but is not asked to write "part" itself.
    check(prepare_confined_write(cache / "staged" / "part").has_value() &&
              fs::is_directory(cache / "staged"),
          "a staged download");
    // "asset_cache2" shares its first letters with the cache folder, so comparing paths as plain
    // text prefixes would wrongly accept it.
    check(!write_confined(work.path() / "asset_cache2" / "x", "data") &&
              !write_confined(work.path() / "beside", "data") &&
              !fs::exists(work.path() / "beside"),
          "the folders beside the cache refused");
    check(write_confined(cache / "pack" / "model.glb", "data").has_value() &&
              clear_asset_cache().has_value() && fs::is_directory(cache) && fs::is_empty(cache),
          "clearing the cache");
    (void)!::write(report[1], failed.data(), failed.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string failed;
  char buffer[256];
  // read returns 0 once the child has exited, because the parent has closed its own copy of the
  // write end. Reading comes before waitpid so that a child with a long report cannot block on a
  // full pipe.
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
    failed.append(buffer, got);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(failed, "");
}

TEST(EnsureDir, CreatesMissingFoldersAndRefusesAFile) {
  Dirs dirs;
  fs::path nested = dirs.root() / "a" / "b" / "c";
  ASSERT_TRUE(ensure_dir(nested));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(ensure_dir(nested));  // again: already there

  fs::path file = dirs.root() / "file";
  test::write_file(file, "keep");
  // An existing file must be reported, not replaced by a folder; the content check below confirms
  // that it survived.
  auto result = ensure_dir(file);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::errc::not_a_directory);
  EXPECT_EQ(test::read_file(file), "keep");
  EXPECT_FALSE(ensure_dir(file / "below"));  // cannot be created: a file is in the way
}

TEST(EnsureDir, ReportsAFolderThatCannotBeCreated) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  Dirs dirs;
  fs::path locked = dirs.root() / "locked";
  fs::create_directories(locked);
  // Without the write bit the folder can be entered and listed, but nothing can be created in it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  auto result = ensure_dir(locked / "assets");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::errc::permission_denied);
}

TEST(NormalizePath, JoinsOnlyNamesThatStayBelowTheBase) {
  // Single dots, doubled slashes and a trailing slash are dropped, and an empty name gives the
  // base itself. Two dots in a row are refused wherever they stand, even inside "a..b", as are
  // absolute paths, a colon after a drive letter and a leading backslash.
  const std::pair<std::string_view, std::optional<fs::path>> cases[] = {
      {"pack/./tex.png", "/c/assets/pack/tex.png"},
      {"", "/c/assets"},
      {"pack//a/", "/c/assets/pack/a"},
      {"pack/../x", std::nullopt},
      {"a..b", std::nullopt},
      {"..", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"C:x", std::nullopt},
      {"\\x", std::nullopt},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(normalize_path("/c/assets", name), expected) << name;
}

}  // namespace
