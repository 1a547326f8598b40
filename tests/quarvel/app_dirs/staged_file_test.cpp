/*
 * Checks replacement through a staged file and the removal of staged files left behind by ended
 * processes. The first test replaces files of several modes and compares their bits. The second
 * builds a tree of temporary names holding a dead or a living process id and expects only those of
 * the dead one to go.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/app_dirs/staged_file.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {
namespace fs = std::filesystem;
using namespace quarvel::app_dirs;

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

TEST(StagedFile, ReplacingKeepsTheFilesPermissionBits) {
  test::TempDir dir;
  // Mode 0444 shows that a file its owner may not write can still be replaced, and that it stays
  // read-only.
  for (mode_t mode : {0444, 0600, 0640, 0755}) {
    SCOPED_TRACE(mode);
    const fs::path file = dir.path() / "settings.toml";
    test::write_file(file, "old\n");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    ASSERT_TRUE(replace_file(file, "new\n"));
    EXPECT_EQ(test::read_file(file), "new\n");
    EXPECT_EQ(mode_of(file), mode);
    // The next round needs a fresh file; an ordinary user could not reopen one left at 0444 for
    // writing.
    fs::remove(file);
  }
}

// The id of a process that has ended.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The id is free only after the wait above: until then the ended child remains as a zombie and
  // its id still counts as in use.
  return child;
}

TEST(StagedFile, TemporariesOfEndedProcessesAreRemoved) {
  test::TempDir dir;
  const std::string dead = std::to_string(ended_process());
  const std::string alive = std::to_string(::getpid());
  const fs::path sound = dir.path() / "sound";
  // The removable names have the form .NAME.part-PID-NUMBER, at the top or in a subfolder.
  const std::vector<fs::path> stale{
      dir.path() / (".etags.part-" + dead + "-0"), sound / (".hum.ogg.part-" + dead + "-12"),
      dir.path() / (".pack.zip.part-" + dead + "-3") / "sound" / "chime.ogg",  // a folder
  };
  const std::vector<fs::path> kept{
      dir.path() / (".etags.part-" + alive + "-1"),  // a write in progress
      sound / "hum.ogg",
      sound / "notes.part-1-2",  // not a hidden temporary name
      sound / (".hum.ogg.part-" + dead),
      sound / (".hum.ogg.part-" + dead + "-x"),
  };
  for (const fs::path& path : stale) test::write_file(path, "partial");
  for (const fs::path& path : kept) test::write_file(path, "whole");

  // The staged folder counts as one removal together with all it holds, so three entries give 3.
  EXPECT_EQ(remove_stale_staged_files(dir.path()), stale.size());
  EXPECT_FALSE(fs::exists(dir.path() / (".pack.zip.part-" + dead + "-3")));
  for (const fs::path& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(remove_stale_staged_files(dir.path() / "missing"), 0u);
}

}  // namespace
