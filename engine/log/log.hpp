#pragma once
// One logger for the whole program. Every line carries a target, the module path of the code
// that wrote it ("client::net::client"); filter directives choose a level per target.

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

enum class Level { Error, Warn, Info, Debug };

// Sets the filter from directives such as "info,engine::audio=warn": a bare level is the
// default, `target=level` applies to that target and every target below it ("a::b" covers
// "a::b::c"); the longest matching target wins. Unknown pieces are reported and skipped.
void set_filter(std::string_view directives);

// Whether a line of `level` for `target` passes the filter.
bool enabled(Level level, std::string_view target);

// Writes one line (to standard error, and to every active Capture).
void write(Level level, std::string_view target, std::string_view message);

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Error, target))
    write(Level::Error, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Warn, target))
    write(Level::Warn, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Info, target))
    write(Level::Info, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Debug, target))
    write(Level::Debug, target, fmt::format(format, std::forward<Args>(args)...));
}

struct Line {
  Level level;
  std::string target;
  std::string message;
};

// Records every line written while it lives (whatever the filter says), for tests. Each capture
// starts with the whole budget of every rate-limited place (rate_limit.hpp), so a test sees the
// first lines of each place whatever ran before it.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Line> lines() const;
  // Whether some line's message contains `text`.
  bool contains(std::string_view text) const;
  // How many lines' messages contain `text`.
  size_t count(std::string_view text) const;
  void clear();

 private:
  std::vector<Line> lines_;  // guarded by the logger's lock
};

std::string_view level_name(Level level);

}  // namespace engine::log
