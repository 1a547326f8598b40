// The network graph in the running client: F4, the sample ring, the bars the builder spawns and
// the text.

#include <gtest/gtest.h>

#include <string>

#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/net_graph/net_graph.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using client::AppState;
using engine::input::KeyCode;
using namespace client::ui::net_graph;
using namespace std::chrono_literals;

// Runs the network graph inside a driven client that is already in game. The tests write their
// readings straight into NetGraphState, step frames of a chosen length, and then read back the bar
// nodes, the text or the ring's write index. Frame length matters throughout, because a frame can
// itself take a sample and move the ring under the values a test has just written.
class NetGraph : public testing::Test {
 protected:
  NetGraph() { driver.go_to(AppState::InGame); }
  NetGraphState& state() { return *driver.world().resource_mut<NetGraphState>(); }
  void show() {
    state().visible = true;
    // Starting the timer at zero means the frame lengths a test picks decide by themselves when
    // the next sample falls due.
    state().sample_timer = 0.0f;
  }
  // The height of bar `index` of `column`.
  float bar(std::uint8_t column, std::uint32_t index) {
    for (auto [node, bar] : driver.world().query<const engine::ui::Node, const NetGraphBar>())
      if (bar.column == column && bar.index == index) return node.height.value;
    // ADD_FAILURE lets the test run on, so -1 is returned as a height that no expectation here
    // uses.
    ADD_FAILURE() << "no bar " << int(column) << "/" << index;
    return -1;
  }
  std::string text() {
    return driver.world().get<engine::ui::Text>(driver.single<NetGraphText>())->value;
  }

  test::ClientDriver driver;
};

TEST_F(NetGraph, F4TogglesItOnlyWhileTheCursorIsCaptured) {
  engine::log::Capture log;
  driver.press(KeyCode::F4);
  EXPECT_FALSE(state().visible) << "cursor free";
  driver.world().resource_mut<client::CursorLocked>()->value = true;
  driver.press(KeyCode::F4);
  EXPECT_TRUE(state().visible);
  EXPECT_EQ(*driver.world().get<engine::render::Visibility>(driver.single<NetGraphRoot>()),
            engine::render::Visibility::Visible);
  EXPECT_TRUE(log.contains("Net graph: ON"));
  driver.press(KeyCode::F4);
  EXPECT_FALSE(state().visible);
  EXPECT_TRUE(log.contains("Net graph: OFF"));
}

TEST_F(NetGraph, SamplesEveryFiftyMillisecondsIntoARingAtMostOnceAFrame) {
  show();
  driver.frame(30ms);
  EXPECT_EQ(state().write_index, 0u);
  // 30 + 30 = 60 ms passes the 50 ms mark, and the timer restarts at 0 instead of carrying 10 ms
  // over.
  driver.frame(30ms);  // 60 ms: one sample, the excess dropped
  EXPECT_EQ(state().write_index, 1u);
  EXPECT_FLOAT_EQ(state().sample_timer, 0.0f);
  driver.frame(200ms);  // a long frame takes one sample, not four
  EXPECT_EQ(state().write_index, 2u);

  // The ring has 128 slots, so three samples from here fill 126, 127 and 0 and leave the index at
  // 1.
  state().write_index = 126;
  for (int i = 0; i < 3; ++i) driver.frame(50ms);
  EXPECT_EQ(state().write_index, 1u) << "the third sample after 126 went to slot 0";
  // While hidden nothing is sampled.
  state().visible = false;
  driver.frame(50ms);
  EXPECT_EQ(state().write_index, 1u);
}

TEST_F(NetGraph, BarsScaleWithTheColumnsPeakAndNeverVanish) {
  show();
  state().ping_history[0] = 25.0f;
  state().bytes_in_history[0] = 512.0f;
  state().bytes_out_history[0] = 512.0f;
  state().bytes_out_history[1] = 4096.0f;
  // The index names the next slot to write, so bar i shows slot (2 + i) % 128: bar 126 shows slot
  // 0 and bar 127 slot 1.
  state().write_index = 2;  // slots 0 and 1 are the two newest: bars 126 and 127
  driver.frame(10ms);       // too short for a sample
  // A full bar is 40 high, so 25 / 50 x 40 = 20.
  EXPECT_EQ(bar(0, 126), 20.0f) << "25 ms of at least 50";
  EXPECT_EQ(bar(0, 127), 1.0f) << "nothing still shows a pixel";
  EXPECT_EQ(bar(1, 126), 20.0f) << "512 B/s of at least 1024";
  // The peak has replaced the 1024 floor here: 512 / 4096 x 40 = 5.
  EXPECT_EQ(bar(2, 126), 5.0f) << "512 of the peak 4096";
  EXPECT_EQ(bar(2, 127), 40.0f);
  EXPECT_EQ(bar(0, 0), 1.0f);
}

TEST_F(NetGraph, TextShowsTheFiguresAlignedAndAveragesAllSlots) {
  show();
  state().ping_history.fill(0.0f);
  state().ping_history[5] = 64.0f;  // avg = 64 / 128
  driver.frame(10ms);
  const std::string shown = text();
  EXPECT_TRUE(shown.starts_with(" fps: ")) << shown;
  // The fps and tick values vary from run to run, so the text is matched in pieces around them.
  EXPECT_NE(shown.find("\nping:    0.0  avg:   0.5\nloss:   0.0%  tick: "), std::string::npos)
      << shown;
  EXPECT_TRUE(shown.ends_with("\nin:    0.0 KB/s\nout:    0.0 KB/s\nstatus: disconnected"))
      << shown;
}

}  // namespace
