/*
 * Checks the limiter that holds back repeated log lines, first alone and then behind the limited
 * log functions, and the shortening of server text. The RateLimit tests pass made-up time points
 * to admit and take_suppressed and so need no waiting, while the limited functions are given no
 * time, which is why one test sleeps. A held-back count is handed over once, with the next written
 * line or through take_suppressed.
 */
#include "engine/log/rate_limit.hpp"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using engine::log::RateLimit;
using namespace std::chrono_literals;

TEST(RateLimit, TenLinesASecondThenTheHeldBackCountComesWithTheNextLine) {
  RateLimit limit;
  const RateLimit::Clock::time_point start{10s};
  int written = 0;
  // The calls fall at 0 to 240 ms, inside one second: 10 are written, and the other 15 are the
  // count the line at start + 1s carries.
  for (int i = 0; i < 25; ++i) written += limit.admit(start + i * 10ms).write;
  EXPECT_EQ(written, 10);
  EXPECT_EQ(limit.take_suppressed(start + 999ms), 0u) << "the second is not over";

  const RateLimit::Decision next = limit.admit(start + 1s);
  EXPECT_TRUE(next.write);
  EXPECT_EQ(next.suppressed, 15u);
  EXPECT_EQ(limit.admit(start + 1s + 1ms).suppressed, 0u);
}

TEST(RateLimit, AFloodThatStopsHandsItsCountOverOnceItsSecondIsOver) {
  RateLimit limit;
  const RateLimit::Clock::time_point start{10s};
  // Two lines over the budget of ten, and no later line to carry that count, so it has to be
  // fetched.
  for (int i = 0; i < 12; ++i) limit.admit(start);
  EXPECT_TRUE(limit.holding());
  EXPECT_EQ(limit.take_suppressed(start + 1s), 2u);
  EXPECT_EQ(limit.take_suppressed(start + 2s), 0u);
  EXPECT_FALSE(limit.holding());
  // The count was handed over: the next line does not repeat it.
  EXPECT_EQ(limit.admit(start + 3s).suppressed, 0u);
}

// One place in the code however often it is called: the id changes the text but not the budget.
void refuse(int id) {
  engine::log::limited::warn("test::flood", "Refused object {}", id);
}

TEST(LimitedLog, EachPlaceInTheCodeHasItsOwnBudget) {
  engine::log::Capture capture;
  for (int i = 0; i < 1000; ++i) {
    refuse(i);
    engine::log::limited::info("test::flood", "Other line {}", i);
  }
  EXPECT_EQ(capture.count("Refused object"), 10u);
  EXPECT_EQ(capture.count("Other line"), 10u);
  EXPECT_TRUE(capture.contains("Refused object 9"));
  EXPECT_FALSE(capture.contains("Refused object 10"));
}

TEST(LimitedLog, TheSuppressedCountIsWrittenWithTheLevelAndTargetOfItsPlace) {
  engine::log::Capture capture;
  for (int i = 0; i < 30; ++i) refuse(i);
  // Just past the limiter's second, so the flush may write the 20 held-back lines of 30 as a
  // count.
  std::this_thread::sleep_for(1010ms);
  engine::log::flush_suppressed();
  auto lines = capture.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().message, "… 20 more like this suppressed");
  EXPECT_EQ(lines.back().level, engine::log::Level::Warn);
  EXPECT_EQ(lines.back().target, "test::flood");
}

TEST(Excerpt, ServerTextIsCutToAWholeCharacterOnOneLine) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::string long_name(300, 'a');
  // 199 bytes and then a two-byte character that would end past 200.
  const std::string straddling = fmt::format("{}étail", std::string(199, 'b'));
  // Newline and escape bytes vanish while the printable rest of the sequence stays. The 200 bytes
  // do not include the ellipsis added after a cut.
  const std::vector<Case> cases{
      {"plain", "plain"},
      {"two\nlines\x1b[31m", "twolines[31m"},
      {long_name, fmt::format("{}…", std::string(200, 'a'))},
      {straddling, fmt::format("{}…", std::string(199, 'b'))},
      // Hidden characters make a long text short enough: nothing was cut.
      {fmt::format("{}{}", std::string(150, '\n'), std::string(100, 'c')), std::string(100, 'c')},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::log::excerpt(c.text), c.shown) << c.text;
}

}  // namespace
