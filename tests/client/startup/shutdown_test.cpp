// Closing the client while its startup download streams a large file: the process ends at once
// with status 0 and leaves no partial file in the cache.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/http_server/http_server.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The defaults describe a probe that never ran, so a failed pipe() returns a value that the test's
// first assertion rejects.
struct ProbeRun {
  bool exited = false;
  int status = -1;
  bool said_closing = false;
  // Counted from the moment the parent reads the "closing" line until waitpid returns, so start-up
  // and download time stay out of it.
  Clock::duration closing_to_exit{};
};

// Forks the probe with its standard output on a pipe, waits for its "closing" line, then times how
// long the process takes to end.
ProbeRun run_probe(const std::string& host, const fs::path& cache) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[0]);
    ::execl(QUARVEL_SHUTDOWN_PROBE, QUARVEL_SHUTDOWN_PROBE, host.c_str(), cache.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  ProbeRun run;
  std::string out;
  char buffer[256];
  // The search runs over the collected text because one read may deliver only part of the line. If
  // the probe ends without printing it, read returns 0, as the parent has closed its own write
  // end, and said_closing stays false.
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(got));
    if (!run.said_closing && out.find("closing\n") != std::string::npos) {
      run.said_closing = true;
      break;
    }
  }
  const auto closing = Clock::now();
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.closing_to_exit = Clock::now() - closing;
  ::close(pipe_ends[0]);
  run.exited = WIFEXITED(status);
  // A signal is stored negated, so signal 11 gives -11 and cannot be mistaken for an exit status.
  run.status = run.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
  return run;
}

std::vector<std::string> files_below(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), folder).string());
  }
  return files;
}

// The crash at exit came from a worker still logging while static destructors ran; it struck
// in most runs, so a few runs show it.
TEST(ClientShutdown, ClosingDuringADownloadExitsAtOnceWithStatusZeroAndNoPartialFile) {
  test::TempAppDirs dirs;
  test::HttpServer host;
  host.serve("/quarvel/startup.txt", "small.ogg\nbig.bin\n");
  host.serve("/quarvel/small.ogg", "small");
  // A 1 GiB body with pauses between chunks keeps the transfer running when the probe closes, 200
  // ms after its first download starts.
  host.serve("/quarvel/big.bin",
             test::HttpResource{.streamed_bytes = std::size_t{1} << 30, .chunk_delay = 20ms});
  for (int run_index = 0; run_index < 3; ++run_index) {
    // A new folder for each run keeps an earlier small.ogg from satisfying the check below.
    const fs::path cache = dirs.root() / ("cache" + std::to_string(run_index));
    const ProbeRun run = run_probe(host.base_url(), cache);
    ASSERT_TRUE(run.said_closing) << "run " << run_index;
    EXPECT_TRUE(run.exited) << "run " << run_index << " ended by signal " << -run.status;
    EXPECT_EQ(run.status, 0) << "run " << run_index;
    EXPECT_LT(run.closing_to_exit, 1s) << "run " << run_index;
    // The finished small file must survive, while a leftover piece of big.bin under whatever name
    // would add an entry and fail the comparison.
    EXPECT_EQ(files_below(cache), std::vector<std::string>{"small.ogg"}) << "run " << run_index;
  }
}

}  // namespace
