#include <gtest/gtest.h>

#include "engine/net/challenge_issuer.hpp"
#include "engine/net/handshake_limiter.hpp"
#include "engine/net/packet.hpp"
#include "tests/engine/net/loopback_pair.hpp"

namespace engine::net::test {
namespace {

using namespace std::chrono_literals;

class HandshakeByFamily : public ::testing::TestWithParam<Family> {};

TEST_P(HandshakeByFamily, ConnectsAndReportsTheClientOnce) {
  LoopbackPair pair(GetParam());
  EXPECT_TRUE(pair.client.connection.is_connecting());
  ASSERT_TRUE(pair.connect());
  EXPECT_EQ(pair.client.transport.local_address().family(), GetParam());
  auto event = pair.server.next_event();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, ServerEvent::Kind::ClientConnected);
  EXPECT_EQ(event->client_id, 42u);
  EXPECT_EQ(pair.server.client_address(42), pair.client.transport.local_address());
  // Repeated handshake packets after the fact change nothing.
  for (int i = 0; i < 20; ++i) pair.step(50ms);
  EXPECT_FALSE(pair.server.next_event());
  EXPECT_EQ(pair.server.client_ids().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Families, HandshakeByFamily, ::testing::Values(Family::V4, Family::V6));

TEST(Handshake, SurvivesALossyLink) {
  LoopbackPair pair(Family::V4, LinkConditions{0.5, 0.2, 0.3, 7});
  EXPECT_TRUE(pair.connect());
}

TEST(Handshake, RefusalsReachTheClient) {
  struct Case {
    const char* name;
    std::uint64_t protocol_id;
    std::uint64_t client_id;
    DisconnectReason reason;
  };
  for (const Case& c : {Case{"wrong protocol", kProtocolId + 1, 7, DisconnectReason::WrongProtocol},
                        Case{"server full", kProtocolId, 7, DisconnectReason::ServerFull},
                        Case{"id in use", kProtocolId, 42, DisconnectReason::ClientIdInUse}}) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair(Family::V4, {},
                      /*max_clients=*/c.reason == DisconnectReason::ServerFull ? 1 : 4);
    ASSERT_TRUE(pair.connect());
    ClientEnd other =
        make_client(pair.server.local_address(), c.client_id, pair.now, {}, c.protocol_id);
    pair.step_until([&] {
      other.transport.update(pair.now, other.connection);
      other.transport.send_packets(pair.now, other.connection);
      return other.connection.is_disconnected();
    });
    EXPECT_EQ(other.connection.disconnect_reason(), c.reason);
    EXPECT_TRUE(pair.client.connection.is_connected());
    EXPECT_EQ(pair.server.client_ids().size(), 1u);
  }
}

TEST(Handshake, TimesOutWithoutAServer) {
  auto silent = UdpSocket::bind(Address::loopback(Family::V4, 0));  // bound, never answers
  ASSERT_TRUE(silent);
  Duration now = 5s;
  ClientEnd client = make_client((*silent)->local_address(), 1, now);
  for (; now < 5s + kHandshakeTimeout + 1s && !client.connection.is_disconnected(); now += 100ms) {
    client.transport.update(now, client.connection);
    client.transport.send_packets(now, client.connection);
  }
  EXPECT_EQ(client.connection.disconnect_reason(), DisconnectReason::HandshakeTimedOut);
}

TEST(Connection, ClientTimesOutWhenTheServerFallsSilent) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.connect());
  Duration silence_start = pair.now;
  while (!pair.client.connection.is_disconnected() &&
         pair.now < silence_start + kConnectionTimeout + 1s) {
    pair.client.transport.update(pair.now, pair.client.connection);
    pair.client.transport.send_packets(pair.now, pair.client.connection);
    pair.now += 100ms;
  }
  EXPECT_EQ(pair.client.connection.disconnect_reason(), DisconnectReason::TimedOut);
  EXPECT_GE(pair.now - silence_start, kConnectionTimeout);
}

TEST(Connection, IdleConnectionStaysUpOnKeepAlives) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.connect());
  for (Duration end = pair.now + 2 * kConnectionTimeout; pair.now < end;) pair.step(20ms);
  EXPECT_TRUE(pair.client.connection.is_connected());
  EXPECT_TRUE(pair.server.is_connected(42));
  EXPECT_GT(pair.client.connection.stats().rtt, 0.0);
}

TEST(Connection, OrderlyDisconnectIsSeenByBothEnds) {
  {
    LoopbackPair pair;
    ASSERT_TRUE(pair.connect());
    pair.server.next_event();
    pair.client.transport.disconnect(pair.client.connection);
    pair.step();
    EXPECT_EQ(pair.client.connection.disconnect_reason(),
              DisconnectReason::DisconnectedByApplication);
    auto event = pair.server.next_event();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, ServerEvent::Kind::ClientDisconnected);
    EXPECT_EQ(event->reason, DisconnectReason::DisconnectedByPeer);
    EXPECT_FALSE(pair.server.is_connected(42));
  }
  {
    LoopbackPair pair;
    ASSERT_TRUE(pair.connect());
    pair.server.disconnect(42);
    pair.step();
    EXPECT_EQ(pair.client.connection.disconnect_reason(), DisconnectReason::DisconnectedByPeer);
  }
}

TEST(Connection, DatagramsFromStrangersAreDroppedAndCounted) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.connect());
  auto stranger = UdpSocket::bind(Address::loopback(Family::V4, 0));
  ASSERT_TRUE(stranger);
  // A payload with a guessed token, a disconnect notice and noise, sent to both ends.
  std::vector<std::vector<std::uint8_t>> junk = {
      encode_packet(DisconnectNotice{0, 0}),
      encode_packet(Payload{1, {}}),
      {0xff, 0x00, 0x13},
      {},
  };
  std::uint64_t server_dropped = pair.server.dropped_datagrams();
  std::uint64_t client_dropped = pair.client.transport.dropped_datagrams();
  for (const auto& datagram : junk) {
    ASSERT_TRUE((*stranger)->send_to(pair.server.local_address(), datagram));
    ASSERT_TRUE((*stranger)->send_to(pair.client.transport.local_address(), datagram));
  }
  pair.client.connection.send_message(0, {1, 2, 3});
  ASSERT_TRUE(pair.step_until([&] { return pair.server.receive_message(42, 0).has_value(); }));
  EXPECT_TRUE(pair.client.connection.is_connected());
  EXPECT_EQ(pair.server.dropped_datagrams() - server_dropped, junk.size());
  EXPECT_EQ(pair.client.transport.dropped_datagrams() - client_dropped, junk.size());
}

TEST(ChallengeIssuer, ChallengeHoldsOnlyForItsAddressClientAndTime) {
  ChallengeIssuer issuer;
  const Address client = Address::loopback(Family::V4, 4000);
  const Duration issued = 100 * ChallengeIssuer::kPeriod + 3s;
  const std::uint64_t challenge = issuer.issue(client, 7, issued);
  struct Case {
    const char* name;
    Address from;
    std::uint64_t client_id;
    Duration at;
    bool valid;
  };
  for (const Case& c : {
           Case{"same period", client, 7, issued + 1s, true},
           Case{"next period", client, 7, issued + ChallengeIssuer::kPeriod, true},
           Case{"two periods on", client, 7, issued + 2 * ChallengeIssuer::kPeriod, false},
           Case{"other port", Address::loopback(Family::V4, 4001), 7, issued, false},
           Case{"other family", Address::loopback(Family::V6, 4000), 7, issued, false},
           Case{"other client id", client, 8, issued, false},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(issuer.verify(c.from, c.client_id, challenge, c.at), c.valid);
  }
  EXPECT_FALSE(ChallengeIssuer().verify(client, 7, challenge, issued));  // another key
}

TEST(HandshakeLimiter, AnswersEachAddressABurstThenAFewTimesASecond) {
  HandshakeLimiter limiter;
  const Address busy = Address::loopback(Family::V4, 4000);
  auto allowed = [&](const Address& from, Duration start, Duration span, int count) {
    int answered = 0;
    for (int i = 0; i < count; ++i) answered += limiter.allow(from, start + span * i / count);
    return answered;
  };
  EXPECT_EQ(allowed(busy, 0s, 1ms, 1000), HandshakeLimiter::kBurst);
  EXPECT_NEAR(allowed(busy, 1ms, 1s, 1000), HandshakeLimiter::kPacketsPerSecond, 1);
  // Another address is not held back by the busy one, nor by a table overflowing with others.
  for (std::uint16_t port = 1; port <= HandshakeLimiter::kMaxAddresses + 10; ++port)
    limiter.allow(Address::loopback(Family::V6, port), 2s);
  EXPECT_LE(limiter.tracked_addresses(), HandshakeLimiter::kMaxAddresses);
  EXPECT_TRUE(limiter.allow(Address::loopback(Family::V4, 4001), 2s));
}

}  // namespace
}  // namespace engine::net::test
