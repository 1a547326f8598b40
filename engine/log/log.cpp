/*
 * Keeps the program's single logger: one state with the level filter, the active captures and the
 * sink for standard error, all behind one mutex. Callers normally ask enabled(), format the text,
 * then call write(), which checks the filter again under the lock. A capture lends its vector to
 * the state, so that mutex guards the captured lines too. Closing the state at exit makes both
 * functions turn lines away.
 */
#include "engine/log/log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "engine/log/rate_limit.hpp"

namespace engine::log {
namespace {

struct Filter {
  Level default_level = Level::Info;
  std::map<std::string, Level, std::less<>> targets;
};

struct State {
  std::mutex mutex;
  Filter filter;
  // Not owned: each pointer is the `lines_` of a living Capture, which takes it out in its
  // destructor.
  std::vector<std::vector<Line>*> captures;
  std::shared_ptr<spdlog::logger> logger;
  // Set when static destruction begins: later lines are dropped.
  std::atomic<bool> closed{false};
};

std::shared_ptr<spdlog::logger> make_stderr_logger() {
  auto logger = std::make_shared<spdlog::logger>(
      "quarvel", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
  // The pattern prints a literal Z, so the time type must be utc, or local time would be labelled
  // as UTC.
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%5l%$ %v", spdlog::pattern_time_type::utc);
  // spdlog stops debug lines by default; opening it fully leaves the decision to Filter alone.
  logger->set_level(spdlog::level::trace);
  return logger;
}

// The state is never destroyed, so a thread that is still running while the program exits
// cannot write through a destroyed logger; it is closed instead, and its lines are dropped.
State& state() {
  static State* const s = [] {
    auto* created = new State;
    created->logger = make_stderr_logger();
    return created;
  }();
  struct Closer {
    ~Closer() {
      std::lock_guard lock(s->mutex);  // waits for a line being written
      s->closed.store(true);
    }
  };
  static Closer closer;
  return *s;
}

// Made while the program starts: otherwise the first line checked against the filter, often a
// slow system's note in the middle of a frame, would build the logger inside that frame.
[[maybe_unused]] const State& made_at_start = state();

// Names must match exactly, in lower case. "trace" maps to Debug because Level has nothing finer.
std::optional<Level> parse_level(std::string_view text) {
  if (text == "error") return Level::Error;
  if (text == "warn") return Level::Warn;
  if (text == "info") return Level::Info;
  if (text == "debug" || text == "trace") return Level::Debug;
  return std::nullopt;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// "a::b" covers "a::b" and "a::b::c" but not "a::bc".
bool covers(std::string_view prefix, std::string_view target) {
  if (!target.starts_with(prefix)) return false;
  return target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::");
}

// With "a" at Warn and "a::b" at Debug, "a::b::c" gets Debug, "a::x" gets Warn and "b" gets the
// default. Two different prefixes of equal length cannot both cover one target, so no tie arises.
Level threshold(const Filter& filter, std::string_view target) {
  Level level = filter.default_level;
  size_t best = 0;
  for (const auto& [prefix, prefix_level] : filter.targets) {
    if (prefix.size() >= best && covers(prefix, target)) {
      best = prefix.size();
      level = prefix_level;
    }
  }
  return level;
}

spdlog::level::level_enum spdlog_level(Level level) {
  switch (level) {
    case Level::Error:
      return spdlog::level::err;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Info:
      return spdlog::level::info;
    case Level::Debug:
      return spdlog::level::debug;
  }
  return spdlog::level::info;
}

}  // namespace

// Builds a new filter and swaps it in whole, so earlier directives do not linger and an unnamed
// default returns to Info. From "warn, a::b=debug,foo" the default becomes Warn, "a::b" gets Debug
// and "foo" is rejected.
void set_filter(std::string_view directives) {
  Filter filter;
  std::vector<std::string> rejected;
  while (!directives.empty()) {
    size_t comma = directives.find(',');
    std::string_view piece = trim(directives.substr(0, comma));
    directives = comma == std::string_view::npos ? "" : directives.substr(comma + 1);
    if (piece.empty()) continue;
    size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      if (auto level = parse_level(piece)) {
        filter.default_level = *level;
      } else {
        rejected.emplace_back(piece);
      }
      continue;
    }
    auto level = parse_level(trim(piece.substr(equals + 1)));
    std::string_view target = trim(piece.substr(0, equals));
    if (level && !target.empty()) {
      // A target given twice keeps its last level.
      filter.targets[std::string(target)] = *level;
    } else {
      rejected.emplace_back(piece);
    }
  }
  {
    std::lock_guard lock(state().mutex);
    state().filter = std::move(filter);
  }
  // Reported after the lock is released, because write() takes the same non-recursive mutex and
  // would deadlock. The new filter already applies, so with "error" as default these warnings
  // reach only captures.
  for (const auto& piece : rejected) {
    write(Level::Warn, "engine::log", fmt::format("Ignoring log filter directive \"{}\"", piece));
  }
}

bool enabled(Level level, std::string_view target) {
  State& s = state();
  if (s.closed.load()) return false;
  std::lock_guard lock(s.mutex);
  // Levels rise from Error to Debug, so at threshold Warn, Error and Warn pass and Info does not.
  // An active capture lets everything through, or callers would skip the write() that feeds it.
  return !s.captures.empty() || level <= threshold(s.filter, target);
}

void write(Level level, std::string_view target, std::string_view message) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Tested under the lock that Closer also takes, so a line is either finished before the close or
  // dropped.
  if (s.closed.load()) return;
  for (auto* capture : s.captures) {
    capture->push_back(Line{level, std::string(target), std::string(message)});
  }
  if (level <= threshold(s.filter, target)) {
    // The message goes in as an argument, not as the format, so braces inside it are printed as
    // they stand.
    s.logger->log(spdlog_level(level), "{}: {}", target, message);
  }
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "error";
    case Level::Warn:
      return "warn";
    case Level::Info:
      return "info";
    case Level::Debug:
      return "debug";
  }
  return "info";
}

Capture::Capture() {
  // Done before the lock is taken, so the rate limiter's mutex and the logger's are not held
  // together.
  reset_rate_limits();
  std::lock_guard lock(state().mutex);
  state().captures.push_back(&lines_);
}

Capture::~Capture() {
  // Unregisters before `lines_` is destroyed, so no other thread's write() can append to a dead
  // vector.
  std::lock_guard lock(state().mutex);
  auto& captures = state().captures;
  captures.erase(std::find(captures.begin(), captures.end(), &lines_));
}

std::vector<Line> Capture::lines() const {
  // Other threads may be appending, so the copy is made under the lock.
  std::lock_guard lock(state().mutex);
  return lines_;
}

bool Capture::contains(std::string_view text) const {
  return count(text) > 0;
}

// Counts lines, not occurrences: a message holding `text` twice adds one.
size_t Capture::count(std::string_view text) const {
  std::lock_guard lock(state().mutex);
  return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const Line& line) {
    return line.message.find(text) != std::string::npos;
  }));
}

void Capture::clear() {
  std::lock_guard lock(state().mutex);
  lines_.clear();
}

}  // namespace engine::log
