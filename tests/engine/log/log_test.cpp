/*
 * Checks the log filter and the capture of log lines. One test hands directive strings to
 * set_filter and asks enabled about a level and a target; the other writes through the ordinary
 * log functions and reads the lines back from a Capture. The filter outlives the test that sets
 * it, so the first test ends by putting it to info.
 */
#include <gtest/gtest.h>

#include "engine/log/log.hpp"

namespace {

using engine::log::Level;

struct FilterCase {
  std::string directives;
  Level level;
  std::string target;
  bool passes;
};

TEST(LogFilter, DirectivesChooseALevelPerTargetAndItsChildren) {
  // The most specific matching target decides: in the sixth row engine::net=info lets
  // engine::net::channel through at Info although engine alone asks for error. Names match whole
  // parts only, so engine::audiox falls back to warn.
  std::vector<FilterCase> cases{
      {"info", Level::Info, "client::net", true},
      {"info", Level::Debug, "client::net", false},
      {"warn,engine::audio=debug", Level::Debug, "engine::audio::mixer", true},
      {"warn,engine::audio=debug", Level::Debug, "engine::audiox", false},
      {"warn,engine::audio=debug", Level::Info, "client", false},
      {"debug,engine=error,engine::net=info", Level::Info, "engine::net::channel", true},
      {"debug,engine=error,engine::net=info", Level::Warn, "engine::ecs", false},
      {"info,decoder::core=warn,decoder::ogg=warn", Level::Info, "decoder::ogg", false},
      {"info,decoder::core=warn,decoder::ogg=warn", Level::Info, "decoder::mp3", true},
      {"nonsense,engine=loud", Level::Info, "engine", true},  // bad pieces are skipped
  };
  for (const auto& c : cases) {
    engine::log::set_filter(c.directives);
    EXPECT_EQ(engine::log::enabled(c.level, c.target), c.passes)
        << c.directives << " / " << c.target;
  }
  engine::log::set_filter("info");
}

TEST(LogCapture, RecordsLinesWithLevelAndTarget) {
  engine::log::Capture capture;
  engine::log::warn("client::net::client", "Disconnected from server: {}", "timeout");
  engine::log::debug("client::net::client", "detail {}", 1);
  auto lines = capture.lines();
  // The debug line is expected too, even when the filter test has just left the filter at info.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, Level::Warn);
  EXPECT_EQ(lines[0].target, "client::net::client");
  EXPECT_EQ(lines[0].message, "Disconnected from server: timeout");
  EXPECT_EQ(capture.count("Disconnected"), 1u);
}

}  // namespace
