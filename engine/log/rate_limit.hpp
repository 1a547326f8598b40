#pragma once
// Lines a flood would repeat without end (one for every message a server sends) are written at
// most `kLinesPerSecond` times a second from each place in the code that writes them; the rest
// are counted, and the place's next line after its second is over is preceded by one line
// "… N more like this suppressed". `flush_suppressed` writes the counts of places that went
// quiet.
//
//   engine::log::limited::warn(kLog, "Refused object {}", id);
//
// The place is the call's source location, taken by the format argument.

#include <chrono>
#include <cstdint>
#include <source_location>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "engine/log/log.hpp"
#include "engine/text/single_line.hpp"

namespace engine::log {

inline constexpr std::uint32_t kLinesPerSecond = 10;

// One place's budget: `kLinesPerSecond` lines in each second that starts with a written line.
class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  struct Decision {
    bool write = false;
    // Lines held back before this one, to report first (only when `write`).
    std::uint64_t suppressed = 0;
  };
  Decision admit(Clock::time_point now);
  // The lines held back once the second of the last written line is over, then forgets them.
  std::uint64_t take_suppressed(Clock::time_point now);
  bool holding() const { return suppressed_ > 0; }

 private:
  Clock::time_point window_start_{};
  std::uint32_t written_ = 0;
  std::uint64_t suppressed_ = 0;
  bool started_ = false;
};

// The format text of a limited line with the place that writes it.
template <class... Args>
struct SiteFormat {
  template <class S>
  consteval SiteFormat(const S& text, std::source_location where = std::source_location::current())
      : format(text), site(where) {}
  fmt::format_string<Args...> format;
  std::source_location site;
};

// Whether the place may write now; writes its suppressed count first when one is due.
bool admit_at(const std::source_location& site, Level level, std::string_view target);
// Writes the counts of every place whose second is over and that held lines back.
void flush_suppressed();
// Every place's budget whole again, its held-back count forgotten (for a new Capture).
void reset_rate_limits();

// Server text inside a log line: on one line (control characters out) and at most 200 bytes,
// cut at a whole character with "…" after it.
inline constexpr std::size_t kMaxQuotedBytes = 200;
std::string excerpt(std::string_view text);

namespace limited {

template <class... Args>
void write_at(Level level, std::string_view target,
              const SiteFormat<std::type_identity_t<Args>...>& format, Args&&... args) {
  if (!enabled(level, target) || !admit_at(format.site, level, target)) return;
  write(level, target, fmt::format(format.format, std::forward<Args>(args)...));
}

template <class... Args>
void warn(std::string_view target, SiteFormat<std::type_identity_t<Args>...> format,
          Args&&... args) {
  write_at<Args...>(Level::Warn, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, SiteFormat<std::type_identity_t<Args>...> format,
          Args&&... args) {
  write_at<Args...>(Level::Info, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, SiteFormat<std::type_identity_t<Args>...> format,
           Args&&... args) {
  write_at<Args...>(Level::Debug, target, format, std::forward<Args>(args)...);
}

}  // namespace limited
}  // namespace engine::log
