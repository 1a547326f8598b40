// The server browser end to end on loopback: query responders on 127.0.0.1 and [::1] answer
// (or not) while the menu runs with a clock the test sets for the pings.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/task_pool.hpp"
#include "engine/log/log.hpp"
#include "engine/net/udp_socket.hpp"
#include "engine/ui/components.hpp"
#include "src/bin/client/net/server_list.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/main_menu/server_browser.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using namespace std::chrono_literals;
using client::net::QueryClock;
using client::ui::main_menu::MainMenuInput;
using engine::net::Address;
using engine::net::Family;
using engine::ui::Color;
using namespace client::ui::main_menu;

// A game server's query end: takes requests and answers what the test says.
class Responder {
 public:
  explicit Responder(Family family)
      : socket_(std::move(*engine::net::UdpSocket::bind(Address::loopback(family, 0)))) {}
  Address address() const { return socket_->local_address(); }
  std::string address_text() const { return address().to_string(); }

  // Waits (briefly) for the requests sent so far; returns how many came.
  int take_requests() {
    int count = 0;
    const auto deadline = std::chrono::steady_clock::now() + 500ms;
    std::uint8_t buffer[64];
    while (std::chrono::steady_clock::now() < deadline) {
      auto received = socket_->receive_from(buffer);
      if (received && *received) {
        EXPECT_EQ(quarvel::protocol::parse_query_packet(
                      std::span<const std::uint8_t>(buffer, (*received)->size)),
                  quarvel::protocol::QueryPacket{quarvel::protocol::QueryPacket::Request{}});
        client_ = (*received)->from;
        ++count;
        continue;
      }
      if (count > 0) break;
      std::this_thread::sleep_for(1ms);
    }
    return count;
  }
  void reply(const std::string& name, std::uint32_t players, std::uint32_t limit) {
    send(*quarvel::protocol::build_query_response({.name = name,
                                                   .extra_text = "",
                                                   .player_count = players,
                                                   .max_players = limit,
                                                   .extra_list = {},
                                                   .trailing_text = ""}));
  }
  void send(const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(socket_->send_to(*client_, bytes));
  }

 private:
  std::unique_ptr<engine::net::UdpSocket> socket_;
  std::optional<Address> client_;
};

class ServerBrowser : public ::testing::Test {
 protected:
  // The menu with `servers` listed, after its first frame (which sends the first queries).
  void open(const std::vector<std::string>& servers) {
    driver.world().insert_resource(client::net::server_list_state(servers, lookup));
    driver.world().resource_mut<client::net::ServerListState>()->now = [this] { return now; };
    driver.frame();
    driver.finish_start_up_sequence();
  }
  // The whole list once replies had time to arrive (the socket is read each frame).
  void settle() {
    std::this_thread::sleep_for(5ms);
    driver.frame();
  }
  const client::net::ServerListState& list() {
    return driver.world().resource<client::net::ServerListState>();
  }
  template <class Marker>
  engine::Entity text_of(std::size_t index) {
    for (auto [entity, marker] : driver.world().query<engine::Entity, const Marker>())
      if (marker.index == index) return entity;
    ADD_FAILURE() << "no text for row " << index;
    return engine::Entity::null();
  }
  std::string shown(engine::Entity text) {
    return driver.world().get<engine::ui::Text>(text)->value;
  }
  Color colour(engine::Entity text) {
    return driver.world().get<engine::ui::TextColor>(text)->color;
  }
  std::size_t rows() { return driver.app().entities_with<ServerListRow>().size(); }

  QueryClock::time_point now = QueryClock::time_point{} + 1h;
  client::net::HostLookup lookup = [](const std::string&, std::uint16_t, std::stop_token) {
    return client::net::LookupResult(std::unexpected(std::string("no names here")));
  };
  test::ClientDriver driver{{.first_frame = false}};
};

TEST_F(ServerBrowser, ShowsDetailsAndPingsColouredByQualityFromBothFamilies) {
  std::vector<std::unique_ptr<Responder>> servers;
  std::vector<std::string> addresses;
  for (Family family : {Family::V4, Family::V6, Family::V4, Family::V6}) {
    servers.push_back(std::make_unique<Responder>(family));
    addresses.push_back(servers.back()->address_text());
  }
  open(addresses);
  // Before any reply: the address, no players, and the dots of a query out.
  EXPECT_EQ(shown(text_of<ServerNameText>(0)), addresses[0]);
  EXPECT_EQ(shown(text_of<ServerPlayersText>(0)), "-/-");
  EXPECT_EQ(shown(text_of<ServerPingText>(0)), "...");
  for (auto& server : servers) ASSERT_GE(server->take_requests(), 1);

  const std::chrono::milliseconds delays[] = {49ms, 50ms, 99ms, 100ms};
  const QueryClock::time_point sent = now;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    now = sent + delays[i];
    servers[i]->reply("Server " + std::to_string(i), 3, 16);
    settle();
  }
  const Color green = Color::srgb(0.188f, 0.82f, 0.345f), amber = Color::srgb(1.0f, 0.8f, 0.0f);
  const Color colours[] = {green, amber, amber, client::ui::palette::error_text()};
  const char* texts[] = {"49ms", "50ms", "99ms", "100ms"};
  for (std::size_t i = 0; i < servers.size(); ++i) {
    EXPECT_EQ(shown(text_of<ServerNameText>(i)), "Server " + std::to_string(i));
    EXPECT_EQ(shown(text_of<ServerPlayersText>(i)), "3/16");
    EXPECT_EQ(shown(text_of<ServerPingText>(i)), texts[i]) << i;
    EXPECT_EQ(colour(text_of<ServerPingText>(i)), colours[i]) << i;
    EXPECT_FALSE(list().servers[i].status) << i;
  }
}

TEST_F(ServerBrowser, AServerThatSaysNothingUsefulTimesOutAfterTwoSeconds) {
  Responder garbled(Family::V4), silent(Family::V6);
  open({garbled.address_text(), silent.address_text()});
  ASSERT_GE(garbled.take_requests(), 1);
  ASSERT_GE(silent.take_requests(), 1);
  garbled.send({'Q', 'R', 'V', 'L', 2, 0xff});  // a reply whose details do not decode
  const QueryClock::time_point sent = now;
  now = sent + 2000ms;
  settle();
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(shown(text_of<ServerPingText>(i)), "...") << i;
    EXPECT_TRUE(list().servers[i].awaiting_reply) << i;
  }
  now = sent + 2001ms;
  settle();
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(list().servers[i].status, "Timeout") << i;
    EXPECT_EQ(shown(text_of<ServerNameText>(i)), list().servers[i].address) << i;
    EXPECT_EQ(shown(text_of<ServerPlayersText>(i)), "-/-") << i;
    EXPECT_EQ(shown(text_of<ServerPingText>(i)), "\u2717") << i;
    EXPECT_EQ(colour(text_of<ServerPingText>(i)), client::ui::palette::error_text());
  }
  // A reply after the time-out is not taken.
  garbled.reply("Late", 1, 2);
  settle();
  EXPECT_FALSE(list().servers[0].info);
}

// The built-in list names one server twice on a machine that runs it ("localhost:5000" beside a
// loopback address): both rows wait on the one reply, and both take it or both time out.
TEST_F(ServerBrowser, RowsNamingOneServerTwiceShareItsReplyAndItsTimeOut) {
  Responder answering(Family::V4), silent(Family::V6);
  const Address targets[] = {answering.address(), silent.address()};
  lookup = [targets](const std::string& host, std::uint16_t,
                     std::stop_token) -> client::net::LookupResult {
    return std::vector<Address>{targets[host == "answering.example" ? 0 : 1]};
  };
  const std::string answering_port = std::to_string(answering.address().port());
  const std::string silent_port = std::to_string(silent.address().port());
  open({answering.address_text(), "answering.example:" + answering_port, silent.address_text(),
        "silent.example:" + silent_port});
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while ((!list().servers[1].query_sent || !list().servers[3].query_sent) &&
         std::chrono::steady_clock::now() < deadline)
    settle();
  ASSERT_GE(answering.take_requests(), 2);
  ASSERT_GE(silent.take_requests(), 2);

  const QueryClock::time_point sent = now;
  now = sent + 30ms;
  answering.reply("Shared", 2, 8);
  settle();
  for (std::size_t i : {0u, 1u}) {
    EXPECT_EQ(shown(text_of<ServerNameText>(i)), "Shared") << i;
    EXPECT_EQ(shown(text_of<ServerPingText>(i)), "30ms") << i;
    EXPECT_FALSE(list().servers[i].awaiting_reply) << i;
  }
  now = sent + 2001ms;
  settle();
  for (std::size_t i : {2u, 3u}) {
    EXPECT_EQ(list().servers[i].status, "Timeout") << i;
    EXPECT_EQ(shown(text_of<ServerPingText>(i)), "\u2717") << i;
  }
  EXPECT_TRUE(list().pending_queries.empty());
}

TEST_F(ServerBrowser, RowsFollowTheListAndAClickPicksTheServer) {
  Responder server(Family::V4);
  open({"127.0.0.1:1", server.address_text(), "127.0.0.1:2"});
  ASSERT_EQ(rows(), 3u);
  auto resize = [&](std::size_t count) {
    auto list = driver.world().resource_mut<client::net::ServerListState>();
    while (list->servers.size() < count)
      list->servers.push_back({.address = "127.0.0.1:" + std::to_string(list->servers.size() + 1)});
    list->servers.resize(count);
  };
  resize(5);
  driver.frame();
  driver.frame();
  ASSERT_EQ(rows(), 5u);
  EXPECT_EQ(shown(text_of<ServerNameText>(4)), "127.0.0.1:5");
  resize(2);
  driver.frame();
  driver.frame();
  EXPECT_EQ(rows(), 2u);
  EXPECT_TRUE(driver.app().entities_with<ServerPingText>().size() == 2u);

  driver.world().resource_mut<MainMenuInput>()->server_address = "typed.example:1";
  driver.click(driver.world().get<engine::ChildOf>(text_of<ServerNameText>(1))->parent);
  EXPECT_EQ(driver.world().resource<MainMenuInput>().server_address, server.address_text());
  EXPECT_EQ(list().selected_server, 1u);
  Color highlight = client::ui::palette::accent();
  highlight.a = 0.3f;
  for (auto [background, row] :
       driver.world().query<const engine::ui::BackgroundColor, const ServerListRow>())
    EXPECT_EQ(background.color, row.index == 1 ? highlight : Color::transparent()) << row.index;
}

TEST_F(ServerBrowser, RefreshAsksEveryServerOncePerPress) {
  Responder server(Family::V6);
  open({server.address_text()});
  server.take_requests();
  engine::log::Capture capture;
  driver.click(driver.single<RefreshServersButton>());
  EXPECT_EQ(server.take_requests(), 1);
  EXPECT_EQ(capture.count("Refreshing server list"), 1);
}

// A lookup given up (timed out, or its menu closing) is told to stop, so no resolver that never
// answers keeps a thread of the pool, and the pool ends within its bound.
TEST_F(ServerBrowser, NamesAreLookedUpOffTheFrameOnceAndStoppedWhenGivenUp) {
  Responder server(Family::V4);
  // Each lookup waits until the test lets its host through or it is told to stop.
  struct Gate {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::set<std::string> open;
    std::map<std::string, int> lookups, stopped;
  };
  auto gate = std::make_shared<Gate>();
  const Address target = server.address();
  lookup = [gate, target](const std::string& host, std::uint16_t,
                          std::stop_token stop) -> client::net::LookupResult {
    std::unique_lock lock(gate->mutex);
    ++gate->lookups[host];
    gate->changed.notify_all();
    if (!gate->changed.wait(lock, stop, [&] { return gate->open.contains(host); })) {
      ++gate->stopped[host];
      gate->changed.notify_all();
      return std::unexpected(std::string("stopped"));
    }
    if (host == "game.example") return std::vector<Address>{target};
    return std::unexpected(std::string("unreachable"));
  };
  // Whether `counts` of `host` reaches `times` soon (the lookups run on the pool's threads).
  auto reaches = [&](std::map<std::string, int> Gate::*counts, const std::string& host, int times) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::unique_lock lock(gate->mutex);
    return gate->changed.wait_until(lock, deadline,
                                    [&] { return ((*gate).*counts)[host] == times; });
  };
  const std::string port = std::to_string(server.address().port());
  open({"game.example:" + port, "slow.example:5000"});
  // The frames go on while both lookups wait; the rows show a query out.
  EXPECT_EQ(shown(text_of<ServerPingText>(0)), "...");
  EXPECT_EQ(shown(text_of<ServerPingText>(1)), "...");

  {
    std::lock_guard lock(gate->mutex);
    gate->open.insert("game.example");
  }
  gate->changed.notify_all();
  for (int i = 0; i < 100 && !list().servers[0].query_addr; ++i) settle();
  ASSERT_EQ(server.take_requests(), 1);  // asked as soon as its name was found
  now += 5001ms;
  settle();
  EXPECT_EQ(list().servers[1].status, "DNS error: the lookup timed out");
  EXPECT_EQ(shown(text_of<ServerPingText>(1)), "\u2717");
  EXPECT_TRUE(reaches(&Gate::stopped, "slow.example", 1));

  driver.click(driver.single<RefreshServersButton>());
  EXPECT_EQ(server.take_requests(), 1);
  ASSERT_TRUE(reaches(&Gate::lookups, "slow.example", 2));
  {
    std::lock_guard lock(gate->mutex);
    EXPECT_EQ(gate->lookups["game.example"], 1);  // a found name is not looked up again
  }
  // The app ending while a lookup still waits: the I/O pool stops it and joins in time.
  EXPECT_TRUE(
      driver.world().resource<engine::TaskPools>().io->shutdown(engine::TaskPools::kShutdownBound));
  EXPECT_TRUE(reaches(&Gate::stopped, "slow.example", 2));
}

}  // namespace
