/*
 * Limits how often each place in the code may log, with one budget per source location in a shared
 * table. admit_at() looks up the place and asks its RateLimit, which either lets the line through
 * or counts it as held back. The count comes out with the place's next admitted line, or through
 * flush_suppressed() when the place has gone quiet. The table's mutex covers only the bookkeeping;
 * lines are written after it is released.
 */
#include "engine/log/rate_limit.hpp"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine::log {
namespace {

constexpr std::chrono::seconds kWindow{1};

// `file` is compared and hashed as a pointer, not as text, so equal names at different addresses
// make separate places.
struct SiteKey {
  const char* file;
  std::uint32_t line;
  std::uint32_t column;
  bool operator==(const SiteKey&) const = default;
};
struct SiteKeyHash {
  std::size_t operator()(const SiteKey& key) const {
    return std::hash<const void*>()(key.file) ^ (std::size_t(key.line) << 20) ^ key.column;
  }
};

struct Site {
  RateLimit limit;
  Level level = Level::Info;
  std::string target;
};

struct Sites {
  std::mutex mutex;
  std::unordered_map<SiteKey, Site, SiteKeyHash> sites;
  // Places holding back lines: `flush_suppressed` has nothing to look at while it is 0.
  std::atomic<bool> holding{false};
};

// Never destroyed, like the logger: threads may write while the program exits.
Sites& sites() {
  static Sites* const s = new Sites;
  return *s;
}

void write_suppressed(Level level, std::string_view target, std::uint64_t count) {
  if (count > 0) write(level, target, fmt::format("… {} more like this suppressed", count));
}

}  // namespace

// If 15 lines come within one second, 10 are written and 5 counted. The first line a second or
// more after the window began returns 5 as suppressed and opens a new window, counting itself as
// its first line.
RateLimit::Decision RateLimit::admit(Clock::time_point now) {
  if (!started_ || now - window_start_ >= kWindow) {
    started_ = true;
    window_start_ = now;
    written_ = 1;
    return {true, std::exchange(suppressed_, 0)};
  }
  if (written_ < kLinesPerSecond) {
    ++written_;
    return {true, 0};
  }
  ++suppressed_;
  return {false, 0};
}

// Gives 0 while the window still runs. Taking the count also clears it, so admit() will not report
// the same lines again.
std::uint64_t RateLimit::take_suppressed(Clock::time_point now) {
  if (suppressed_ == 0 || now - window_start_ < kWindow) return 0;
  // The next line starts a new second of its own.
  started_ = false;
  return std::exchange(suppressed_, 0);
}

bool admit_at(const std::source_location& site, Level level, std::string_view target) {
  Sites& all = sites();
  RateLimit::Decision decision;
  {
    std::lock_guard lock(all.mutex);
    Site& entry = all.sites[SiteKey{site.file_name(), site.line(), site.column()}];
    // The place's first line fixes the level and target that flush_suppressed() later reports
    // under.
    if (entry.target.empty()) {
      entry.level = level;
      entry.target = target;
    }
    decision = entry.limit.admit(RateLimit::Clock::now());
  }
  if (!decision.write) {
    all.holding.store(true);
    return false;
  }
  // Comes before the caller writes its own line, so the note stands ahead of it.
  write_suppressed(level, target, decision.suppressed);
  return true;
}

void flush_suppressed() {
  Sites& all = sites();
  if (!all.holding.load()) return;
  struct Due {
    Level level;
    std::string target;
    std::uint64_t count;
  };
  // Gathered under the lock with copied targets and written afterwards, so the entries may change
  // or be cleared meanwhile.
  std::vector<Due> due;
  bool still_holding = false;
  {
    std::lock_guard lock(all.mutex);
    const auto now = RateLimit::Clock::now();
    for (auto& [key, site] : all.sites) {
      if (std::uint64_t count = site.limit.take_suppressed(now))
        due.push_back({site.level, site.target, count});
      else if (site.limit.holding())
        still_holding = true;
    }
    // Stays true while some window is still running, so a later flush looks again.
    all.holding.store(still_holding);
  }
  for (const Due& line : due) write_suppressed(line.level, line.target, line.count);
}

void reset_rate_limits() {
  Sites& all = sites();
  std::lock_guard lock(all.mutex);
  all.sites.clear();
  all.holding.store(false);
}

// The second call allows four bytes more, the longest a UTF-8 character can be, so one more
// visible character makes its result longer and earns the "…".
std::string excerpt(std::string_view text) {
  std::string shown = text::single_line_text(text, kMaxQuotedBytes);
  // Whether anything shown was cut: a text only shorter for its hidden characters is whole.
  if (text.size() > kMaxQuotedBytes &&
      text::single_line_text(text, kMaxQuotedBytes + 4).size() > shown.size())
    shown += "…";
  return shown;
}

}  // namespace engine::log
