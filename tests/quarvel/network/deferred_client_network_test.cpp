/*
 * Runs the client's network plugin against a test server over loopback sockets, with both sides
 * advanced by hand. A test puts an address into PendingConnection, steps frames, and then reads
 * the client resource, the server's records and the captured log. Covered are connecting, a second
 * request, reconnecting, timeout, refusal by a full server and leaving on app exit. The last test
 * pins the channel settings and the protocol id.
 */
#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "src/network/client_resources.hpp"
#include "src/network/connection_config.hpp"
#include "src/network/deferred_client_network_plugin.hpp"
#include "src/protocol/channels.hpp"
#include "src/protocol/messages.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/test_server/test_server.hpp"

namespace quarvel::network {
namespace {

using namespace std::chrono_literals;
using engine::net::Address;
using engine::net::Family;

constexpr std::uint64_t kClientId = 77;

// The client app and the test server, stepped frame by frame in lockstep.
struct Fixture {
  // Port 0 lets the system pick a free port, so tests do not depend on a fixed one; request() asks
  // the server for the real address.
  explicit Fixture(Family family = Family::V4)
      : server(test::TestServer::start(Address::loopback(family, 0)).value()) {
    app.add_plugins(DeferredClientNetworkPlugin{});
  }
  // The app goes first in each frame, so what it sends can be read by the server's step of the
  // same frame.
  void frames(int count, engine::Duration frame = 16ms) {
    for (int i = 0; i < count; ++i) {
      app.update_by(frame);
      server.step(frame);
    }
  }
  // Only fills in the resource; the plugin acts on it in a later update, so at least one frame
  // must follow.
  void request() {
    auto pending = app.world().resource_mut<PendingConnection>();
    pending->server_addr = server.address();
    pending->client_id = kClientId;
  }
  const NetworkClient* client() { return app.world().get_resource<NetworkClient>(); }
  // Needs a client resource to be present, unlike client(), which gives null without one.
  NetworkClient& client_mut() { return *app.world().get_resource_mut<NetworkClient>(); }
  bool connected() { return client() && client()->is_connected() && server.clients().size() == 1; }

  // Declared before the app and therefore destroyed after it, so the capture spans the app's whole
  // life.
  engine::log::Capture log;
  test::HeadlessApp app;
  test::TestServer server;
};

class ConnectByFamily : public ::testing::TestWithParam<Family> {};

TEST_P(ConnectByFamily, RequestConnectsAndMessagesFlowBothWays) {
  Fixture f(GetParam());
  f.frames(3);
  EXPECT_FALSE(f.client());  // nothing happens without a request
  f.request();
  f.frames(1);
  ASSERT_TRUE(f.client());
  EXPECT_TRUE(f.app.world().contains_resource<NetworkTransport>());
  // The request is used up by the attempt; left in place, it would be taken for a second one on
  // the next frame.
  EXPECT_FALSE(f.app.world().resource<PendingConnection>().server_addr);
  // The socket is bound to the wildcard address of the server's family.
  const std::string any = GetParam() == Family::V6 ? "[::]:" : "0.0.0.0:";
  EXPECT_TRUE(
      f.app.world().resource<NetworkTransport>().local_address().to_string().starts_with(any));
  EXPECT_TRUE(f.log.contains("Connecting to server at " + f.server.address().to_string()));
  EXPECT_TRUE(f.log.contains("Initiated connection to " + f.server.address().to_string()));
  f.frames(5);
  ASSERT_TRUE(f.connected());
  EXPECT_EQ(f.server.clients().front(), kClientId);

  f.client_mut().send_message(
      0, protocol::expect_serialized_message(protocol::serialize_message(
             protocol::ClientMessage{protocol::ClientMessage::JoinRequest{"abc"}})));
  // The handler is installed before the next frame is stepped, so it is in place when the server
  // comes to read the join request.
  f.server.on_message([](test::TestServer& server, const test::ReceivedMessage& received) {
    server.send(received.client_id,
                protocol::ServerMessage{protocol::ServerMessage::Welcome{{9}, 100, "test"}});
  });
  f.frames(3);
  ASSERT_EQ(f.server.received().size(), 1u);
  EXPECT_EQ(f.server.received()[0].channel, 0);
  EXPECT_EQ(f.server.received()[0].message,
            (protocol::ClientMessage{protocol::ClientMessage::JoinRequest{"abc"}}));
  auto reply = f.client_mut().receive_message(protocol::kReliableChannel);
  ASSERT_TRUE(reply);
  EXPECT_EQ(protocol::decode_server_message(*reply),
            (protocol::ServerMessage{protocol::ServerMessage::Welcome{{9}, 100, "test"}}));
}

INSTANTIATE_TEST_SUITE_P(Families, ConnectByFamily, ::testing::Values(Family::V4, Family::V6));

TEST(DeferredClientNetwork, ReachesAnIpv4ServerByItsIpv4MappedAddress) {
  Fixture f(Family::V4);
  auto pending = f.app.world().resource_mut<PendingConnection>();
  // An IPv4 address written in IPv6 form: the server listens on IPv4 only, so the client has to
  // reach it there despite the notation.
  pending->server_addr =
      Address::parse("[::ffff:127.0.0.1]:" + std::to_string(f.server.address().port()));
  pending->client_id = kClientId;
  f.frames(6);
  EXPECT_TRUE(f.connected());
}

TEST(DeferredClientNetwork, SecondRequestWhileConnectingIsRefused) {
  Fixture f;
  f.request();
  // Only the app is stepped. Without the server's answer the handshake cannot finish, which keeps
  // the client in the connecting state for the second request.
  f.app.update_by(16ms);
  f.request();
  f.app.update_by(16ms);
  EXPECT_TRUE(f.log.contains(
      "Cannot connect: existing client still active (connected=false, connecting=true)"));
  EXPECT_EQ(f.log.count("Initiated connection to"), 1u);
  // A refused request is dropped, not kept for later, and the first attempt goes on to connect.
  EXPECT_FALSE(f.app.world().resource<PendingConnection>().server_addr);
  f.frames(5);
  EXPECT_TRUE(f.connected());
}

TEST(DeferredClientNetwork, ReconnectsInTwoFramesAndWarnsOncePerDisconnection) {
  Fixture f;
  f.request();
  f.frames(5);
  ASSERT_TRUE(f.connected());
  EXPECT_EQ(f.log.count("Disconnected from server"), 0u);

  f.server.disconnect(kClientId);
  f.frames(10);
  ASSERT_TRUE(f.client()->is_disconnected());
  // Several of the ten frames pass after the connection has ended, so a warning repeated per frame
  // would give a higher count.
  EXPECT_EQ(f.log.count("Disconnected from server"), 1u);
  EXPECT_TRUE(f.log.contains("Transport error: connection ended: disconnected by the peer"));

  f.request();
  // The first update only removes the old client and keeps the request; the second one finds no
  // client and connects.
  f.app.update_by(16ms);
  EXPECT_TRUE(
      f.log.contains("Existing client is disconnected, removing resources for reconnection"));
  EXPECT_FALSE(f.client());
  EXPECT_TRUE(f.app.world().resource<PendingConnection>().server_addr);
  f.app.update_by(16ms);
  ASSERT_TRUE(f.client());
  EXPECT_EQ(f.log.count("Initiated connection to"), 2u);
  f.frames(5);
  ASSERT_TRUE(f.connected());

  f.server.disconnect(kClientId);
  f.frames(10);
  // The count rises to 2, so the warning is armed again by a new connection.
  EXPECT_EQ(f.log.count("Disconnected from server"), 2u);
}

TEST(DeferredClientNetwork, SilentServerTimesTheClientOut) {
  Fixture f;
  f.request();
  f.frames(5);
  ASSERT_TRUE(f.connected());
  f.server.set_silent(true);
  // Nine silent seconds are tolerated and twelve are not, so the timeout has to fall between them.
  f.frames(9, 1s);
  EXPECT_TRUE(f.client()->is_connected());
  f.frames(3, 1s);
  EXPECT_TRUE(f.client()->is_disconnected());
  EXPECT_EQ(f.log.count("Disconnected from server"), 1u);
  EXPECT_EQ(f.log.count("Transport error: connection ended: connection timed out"), 1u);
}

TEST(DeferredClientNetwork, FullServerRefusesAndTheRefusalIsLogged) {
  Fixture f;
  // With a limit of 0 clients the server is full from the start. The fixture's own server plays no
  // part and is not stepped.
  auto full = test::TestServer::start(Address::loopback(Family::V4, 0), 0).value();
  auto pending = f.app.world().resource_mut<PendingConnection>();
  pending->server_addr = full.address();
  for (int i = 0; i < 5; ++i) {
    f.app.update_by(16ms);
    full.step(16ms);
  }
  // The refused client stays as a resource, which is how its reason can still be read.
  ASSERT_TRUE(f.client());
  EXPECT_EQ(f.client()->disconnect_reason(), engine::net::DisconnectReason::ServerFull);
  EXPECT_TRUE(f.log.contains("Transport error: connection ended: server is full"));
}

TEST(DeferredClientNetwork, AppExitTellsTheServer) {
  Fixture f;
  f.request();
  f.frames(5);
  ASSERT_TRUE(f.connected());
  f.app.world().write_message(engine::AppExit::success());
  // The exit message is handled in an update, and the server then needs a step to receive the
  // notice. The reason tells a deliberate leave from a timeout.
  f.frames(2);
  ASSERT_FALSE(f.server.events().empty());
  EXPECT_EQ(f.server.events().back().kind, engine::net::ServerEvent::Kind::ClientDisconnected);
  EXPECT_EQ(f.server.events().back().reason, engine::net::DisconnectReason::DisconnectedByPeer);
}

TEST(ConnectionConfig, ThreeChannelsAsTheGameNeeds) {
  engine::net::ConnectionConfig config = connection_config();
  EXPECT_EQ(config.bytes_per_tick, 1'048'576u);
  ASSERT_EQ(config.channels.size(), 3u);
  struct Expected {
    engine::net::ChannelKind kind;
    std::chrono::milliseconds resend;
    std::size_t limit;
  };
  // The limits are 50 MiB for the two reliable channels and 10 MiB for the unreliable one: 50 ×
  // 1024 × 1024 = 52,428,800.
  const Expected expected[] = {
      {engine::net::ChannelKind::ReliableOrdered, 100ms, 52'428'800},
      {engine::net::ChannelKind::Unreliable, 0ms, 10'485'760},
      {engine::net::ChannelKind::ReliableOrdered, 200ms, 52'428'800},
  };
  for (std::uint8_t i = 0; i < 3; ++i) {
    // The id has to equal the position in the list, as both are used here for the same channel.
    EXPECT_EQ(config.channels[i].id, i);
    EXPECT_EQ(config.channels[i].kind, expected[i].kind);
    // An unreliable channel does not resend, so its 0ms is only a filler and is not compared.
    if (expected[i].kind == engine::net::ChannelKind::ReliableOrdered) {
      EXPECT_EQ(config.channels[i].resend_time, expected[i].resend);
    }
    EXPECT_EQ(config.channels[i].memory_limit, expected[i].limit);
  }
  EXPECT_EQ(kProtocolId, 0x00000E7A53D20001u);
}

}  // namespace
}  // namespace quarvel::network
