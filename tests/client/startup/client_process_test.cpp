// Runs the built quarvel-client with temporary per-user folders and checks what it prints and
// returns.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/bin/client/build_config.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {
namespace fs = std::filesystem;

struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

// The client ends with this status, before building its app, when there is no display.
constexpr int kNoWindowStatus = 1;

// The environment (HOME and XDG folders) is inherited from the test's TempAppDirs; the display
// is taken away, so a run that gets past the start-up ends there.
ProcessResult run_client(const std::vector<std::string>& args, const fs::path& scratch) {
  fs::path out_file = scratch / "stdout", err_file = scratch / "stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv{const_cast<char*>(QUARVEL_CLIENT_PATH)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(QUARVEL_CLIENT_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::read_file(out_file).value_or(""),
          test::read_file(err_file).value_or("")};
}

class ClientProcess : public ::testing::Test {
 protected:
  test::TempAppDirs dirs;
  ProcessResult start(const std::vector<std::string>& args) {
    return run_client(args, dirs.root());
  }
};

TEST_F(ClientProcess, HelpGoesToStandardOutputWithStatusZero) {
  ProcessResult run = start({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Game client for quarvel multiplayer"), std::string::npos);
  EXPECT_NE(run.out.find("--max-delta-ms"), std::string::npos);
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(fs::exists(dirs.cache() / "quarvel"));  // nothing below the parse runs
}

TEST_F(ClientProcess, CommandLineErrorsGiveStatusTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--server", "localhost:5000"}, {"--max-delta-ms", "0"}}) {
    ProcessResult run = start(args);
    EXPECT_EQ(run.status, 2) << args[1];
    EXPECT_EQ(run.out, "") << args[1];
    EXPECT_NE(run.err, "") << args[1];
  }
}

TEST_F(ClientProcess, PrintsTheStartUpLines) {
  const std::string fallback(client::build_config::kDefaultServer);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "Starting quarvel client...\nDefault server: " + fallback + "\n"},
      {{"-s", "[::1]:6000", "--name", ""},
       "Starting quarvel client...\nDefault server: [::1]:6000\nPlayer name: \n"},
      {{"--name", "bob"},
       "Starting quarvel client...\nDefault server: " + fallback + "\nPlayer name: bob\n"},
  };
  for (const auto& [args, out] : cases) {
    ProcessResult run = start(args);
    EXPECT_EQ(run.status, kNoWindowStatus);
    EXPECT_EQ(run.out, out);
  }
  EXPECT_TRUE(fs::is_directory(dirs.cache() / "quarvel" / "assets"));
}

TEST_F(ClientProcess, WithoutADisplayItSaysSoAndStartsNothing) {
  ProcessResult run = start({});
  EXPECT_EQ(run.status, kNoWindowStatus);
  EXPECT_TRUE(run.err.ends_with("no display found (set DISPLAY or WAYLAND_DISPLAY)\n")) << run.err;
  // No app was built: nothing of the engine's (window, download, server browser) speaks.
  EXPECT_EQ(run.err.find("engine::"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("client::net"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("startup_assets"), std::string::npos) << run.err;
}

TEST_F(ClientProcess, ACacheFolderInTheWayIsAWarning) {
  test::write_file(dirs.cache() / "quarvel" / "assets", "in the way");
  ProcessResult run = start({});
  EXPECT_EQ(run.status, kNoWindowStatus);
  EXPECT_NE(run.err.find("Warning: Failed to create asset cache directory: Not a directory\n"),
            std::string::npos);
}

}  // namespace
