// The in-game status and version lines as the game builds and lays them out: the longest
// shutdown reason and server version a server may send wrap inside the window instead of running
// off its right edge, and a short line stays one line.

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/hud/hud.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using client::AppState;
using client::ClientState;
using engine::Entity;
using namespace client::ui::hud;

std::string repeat(std::string_view text, std::size_t bytes) {
  std::string out;
  while (out.size() + text.size() <= bytes) out += text;
  return out;
}

TEST(HudLines, TheLongestServerTextsWrapInsideTheWindow) {
  struct Case {
    const char* name;
    std::string server_text;
    bool wraps;
  };
  const std::size_t longest = client::net::kMaxShutdownReasonBytes;
  ASSERT_EQ(longest, client::net::kMaxServerVersionBytes);
  const Case cases[] = {
      {"one word of wide letters", repeat("W", longest), true},
      {"words", repeat("Wide words ", longest), true},
      {"a short text", "restart", false},
  };
  test::ClientDriver driver;
  driver.go_to(AppState::InGame);
  const auto box = [&](Entity e) { return *driver.world().get<engine::ui::ComputedNode>(e); };
  const auto text = [&](Entity e) { return driver.world().get<engine::ui::Text>(e)->value; };
  for (const auto& [width, height] : {std::pair{1280u, 720u}, std::pair{800u, 600u}}) {
    {
      auto window = driver.world().resource_mut<engine::window::Window>();
      window->physical_width = width;
      window->physical_height = height;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{} at {}x{}", c.name, width, height));
      {
        auto state = driver.world().resource_mut<ClientState>();
        state->status_text = fmt::format("Server shutdown: {}", c.server_text);
        state->server_version = c.server_text;
      }
      driver.frames(2);
      const Entity status = driver.single<StatusText>();
      const Entity version = driver.single<VersionText>();
      EXPECT_EQ(text(status), fmt::format("Server shutdown: {}", c.server_text));
      EXPECT_EQ(text(version),
                fmt::format("Client: {} | Server: {}", kClientVersion, c.server_text));
      for (const Entity line : {status, version}) {
        // Shaped in a real font: a line of 13 or 11 px type is under 20 px tall.
        EXPECT_GT(box(line).size.x, 20.0f);
        EXPECT_EQ(box(line).size.y > 20.0f, c.wraps);
        EXPECT_TRUE(driver.in_view(line));
      }
    }
  }
}

}  // namespace
