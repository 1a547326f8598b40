#pragma once
// Temporary per-user folders for tests: a fresh tree whose home, configuration, data and cache
// folders the environment points at while the object lives.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test {

// Sets or unsets environment variables and restores their old values on destruction.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A unique folder below the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR point into a fresh
// TempDir: no test reaches a desktop application's socket.
class TempAppDirs {
 public:
  TempAppDirs();

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path home() const { return root() / "home"; }
  std::filesystem::path config() const { return root() / "config"; }
  std::filesystem::path data() const { return root() / "data"; }
  std::filesystem::path cache() const { return root() / "cache"; }
  std::filesystem::path runtime() const { return root() / "runtime"; }
  ScopedEnv& env() { return env_; }

 private:
  TempDir root_;
  ScopedEnv env_;
};

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);
// Writes `text` to `path`, creating parent folders; aborts the test run on failure.
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace test
