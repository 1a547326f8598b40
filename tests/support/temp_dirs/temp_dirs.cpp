/*
 * Gives a test a private folder tree and points the per-user environment variables into it.
 * TempAppDirs joins the other two classes: TempDir owns the tree, ScopedEnv records each
 * variable's old value before changing it. The environment is process-wide, so such objects should
 * be nested, not interleaved.
 */
#include "tests/support/temp_dirs/temp_dirs.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test {
namespace fs = std::filesystem;

ScopedEnv::~ScopedEnv() {
  // Newest first: if a variable was set twice, the value in between is restored first and the
  // original last.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

void ScopedEnv::remember(const std::string& name) {
  const char* old = std::getenv(name.c_str());
  // Copied because a later setenv may invalidate the pointer; nullopt marks a variable that was
  // not set, as distinct from an empty one.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so it needs a writable string.
  std::string pattern = (fs::temp_directory_path() / "quarvel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // Tests may leave read-only folders behind; make them removable first.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_directory(error) && !it->is_symlink(error))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

// Members are destroyed in reverse order, so the environment is restored before the tree is
// removed.
TempAppDirs::TempAppDirs() {
  fs::create_directories(home());
  env_.set("HOME", home().string());
  env_.set("XDG_CONFIG_HOME", config().string());
  env_.set("XDG_DATA_HOME", data().string());
  env_.set("XDG_CACHE_HOME", cache().string());
  fs::create_directories(runtime());
  env_.set("XDG_RUNTIME_DIR", runtime().string());
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file yields an empty string, not nullopt.
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace test
