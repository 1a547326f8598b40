/*
 * Follows connections from the first request to the last notice: joining, refusal, the limit per
 * host, silence, orderly ends and datagrams from outsiders. Most tests step a LoopbackPair, whose
 * client has id 42, and read the outcome from the server's events and the client's
 * disconnect_reason. A further client from make_client is not stepped by the pair, so the test
 * calls update and then send_packets on it in each round. The last tests call ChallengeIssuer and
 * HandshakeLimiter directly, with times they make up.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/net/challenge_issuer.hpp"
#include "engine/net/handshake_limiter.hpp"
#include "engine/net/packet.hpp"
#include "tests/engine/net/loopback_pair.hpp"

namespace engine::net::test {
namespace {

using namespace std::chrono_literals;

// Carries the address family as its parameter, so the test below runs once over IPv4 and once over
// IPv6.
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
  // The connect event was read above, so anything found here would be a second report of the same
  // client.
  EXPECT_FALSE(pair.server.next_event());
  EXPECT_EQ(pair.server.client_ids().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Families, HandshakeByFamily, ::testing::Values(Family::V4, Family::V6));

TEST(Handshake, SurvivesALossyLink) {
  LoopbackPair pair(Family::V4, LinkConditions{0.5, 0.2, 0.3, 7});
  // With half the datagrams lost, connecting depends on handshake packets being sent again.
  EXPECT_TRUE(pair.connect());
}

TEST(Handshake, RefusalsReachTheClient) {
  struct Case {
    const char* name;
    std::uint64_t protocol_id;
    std::uint64_t client_id;
    DisconnectReason reason;
  };
  // Each row spoils one thing only. The full server has a single slot, which client 42 holds; the
  // last row asks for id 42 again while other slots are free.
  for (const Case& c : {Case{"wrong protocol", kProtocolId + 1, 7, DisconnectReason::WrongProtocol},
                        Case{"server full", kProtocolId, 7, DisconnectReason::ServerFull},
                        Case{"id in use", kProtocolId, 42, DisconnectReason::ClientIdInUse}}) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair(Family::V4, {},
                      /*max_clients=*/c.reason == DisconnectReason::ServerFull ? 1 : 4);
    ASSERT_TRUE(pair.connect());
    ClientEnd other =
        make_client(pair.server.local_address(), c.client_id, pair.now, {}, c.protocol_id);
    // The result of the wait is not checked: if it runs out, the reason compared below does not
    // match.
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

TEST(Handshake, OneHostCannotTakeEverySlot) {
  LoopbackPair pair(Family::V4, {}, /*max_clients=*/4, /*max_clients_per_host=*/2);
  ASSERT_TRUE(pair.connect());  // from 127.0.0.1
  // Binds a client to the given local address and steps until the server has accepted or refused
  // it. The returned client is not updated by later joins, but it keeps its slot until it
  // disconnects.
  auto join = [&](const Address& local, std::uint64_t client_id) {
    ClientEnd client =
        make_client(bind_socket(local), pair.server.local_address(), client_id, pair.now);
    pair.step_until([&] {
      client.transport.update(pair.now, client.connection);
      client.transport.send_packets(pair.now, client.connection);
      return !client.connection.is_connecting();
    });
    return client;
  };
  // Client 42 already holds one of this host's two slots, so id 2 takes the last one and id 3 is
  // refused. Id 4 gets in from another host, which shows that the refusal was not for want of room
  // on the server.
  ClientEnd second = join(loopback_host(1), 2);
  EXPECT_TRUE(second.connection.is_connected());
  ClientEnd third = join(loopback_host(1), 3);
  EXPECT_EQ(third.connection.disconnect_reason(), DisconnectReason::TooManyFromHost);
  ClientEnd elsewhere = join(loopback_host(2), 4);
  EXPECT_TRUE(elsewhere.connection.is_connected());
  // A slot the host gave up is the host's again.
  second.transport.disconnect(second.connection);
  // Lets the server read the notice and free the slot before the next client asks for it.
  pair.step();
  ClientEnd again = join(loopback_host(1), 5);
  EXPECT_TRUE(again.connection.is_connected());
  // Clients 42, 4 and 5.
  EXPECT_EQ(pair.server.client_ids().size(), 3u);
}

TEST(Handshake, TimesOutWithoutAServer) {
  auto silent = UdpSocket::bind(Address::loopback(Family::V4, 0));  // bound, never answers
  ASSERT_TRUE(silent);
  Duration now = 5s;
  ClientEnd client = make_client((*silent)->local_address(), 1, now);
  // Time moves only by this loop's 100 ms steps. The extra second past the timeout bounds the
  // loop, so a client that never gives up fails the check below instead of hanging the test.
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
    // Only the client is updated. The server is left alone and sends nothing while time goes on.
    pair.client.transport.update(pair.now, pair.client.connection);
    pair.client.transport.send_packets(pair.now, pair.client.connection);
    pair.now += 100ms;
  }
  EXPECT_EQ(pair.client.connection.disconnect_reason(), DisconnectReason::TimedOut);
  // The client must not give up early either.
  EXPECT_GE(pair.now - silence_start, kConnectionTimeout);
}

TEST(Connection, IdleConnectionStaysUpOnKeepAlives) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.connect());
  // Twice the timeout without a single message, so either end would time out if keep-alives did
  // not count as signs of life.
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
    // Each end reports the cause from its own side: the one that left names the application, the
    // other names its peer.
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
    // The same from the other side: the server ends the connection and the client learns of it
    // within one step.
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
  // Only the increase counts, since datagrams may have been dropped before the junk is sent.
  std::uint64_t server_dropped = pair.server.dropped_datagrams();
  std::uint64_t client_dropped = pair.client.transport.dropped_datagrams();
  for (const auto& datagram : junk) {
    ASSERT_TRUE((*stranger)->send_to(pair.server.local_address(), datagram));
    ASSERT_TRUE((*stranger)->send_to(pair.client.transport.local_address(), datagram));
  }
  // A genuine message sent after the junk: its arrival shows that the server still serves its
  // client.
  pair.client.connection.send_message(0, {1, 2, 3});
  ASSERT_TRUE(pair.step_until([&] { return pair.server.receive_message(42, 0).has_value(); }));
  EXPECT_TRUE(pair.client.connection.is_connected());
  // Well-formed packets from an unknown address count as dropped just like the noise and the empty
  // datagram.
  EXPECT_EQ(pair.server.dropped_datagrams() - server_dropped, junk.size());
  EXPECT_EQ(pair.client.transport.dropped_datagrams() - client_dropped, junk.size());
}

TEST(ChallengeIssuer, ChallengeHoldsOnlyForItsAddressClientAndTime) {
  ChallengeIssuer issuer;
  const Address client = Address::loopback(Family::V4, 4000);
  // Three seconds into a period, so that the cases below land in a known one. A challenge holds
  // for the rest of its period and the whole of the next: this one would last two periods less 3
  // s.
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
  // Each issuer has a key of its own, so a challenge from one means nothing to another.
  EXPECT_FALSE(ChallengeIssuer().verify(client, 7, challenge, issued));  // another key
}

TEST(HandshakeLimiter, AnswersEachHostABurstThenAFewTimesASecondFromAnyPort) {
  HandshakeLimiter limiter;
  // Each request from a port of its own.
  auto allowed = [&](std::string_view host, Duration start, Duration span, int count) {
    // Requests are spread evenly over the span: 1000 of them over 1s come one per millisecond.
    int answered = 0;
    for (int i = 0; i < count; ++i)
      answered += limiter.allow(*Address::parse(fmt::format("{}:{}", host, 1000 + i)),
                                start + span * i / count);
    return answered;
  };
  // Hardly anything refills within 1 ms, so the answers are exactly the burst.
  EXPECT_EQ(allowed("10.0.0.1", 0s, 1ms, 1000), HandshakeLimiter::kBurst);
  // The bucket starts out empty here, so a second of steady asking is answered at the refill rate
  // alone; the margin of 1 covers the fraction left at either end.
  EXPECT_NEAR(allowed("10.0.0.1", 1ms, 1s, 1000), HandshakeLimiter::kPacketsPerSecond, 1);

  struct Case {
    const char* from;
    bool shares_the_busy_hosts_bucket;
  };
  for (const Case& c : {
           Case{"10.0.0.1:9", true},
           Case{"[::ffff:10.0.0.1]:9", true},  // as a dual-stack socket sees it
           Case{"10.0.0.2:4000", false},
           Case{"[2001:db8:1:2::1]:4000", false},
       }) {
    SCOPED_TRACE(c.from);
    // The busy host emptied its bucket about a millisecond earlier, so a refusal means the request
    // was charged to that bucket, and an answer means it has one of its own.
    EXPECT_EQ(limiter.allow(*Address::parse(c.from), 1s + 2ms), !c.shares_the_busy_hosts_bucket);
  }
  // An IPv6 host may send from any address of its /64.
  EXPECT_EQ(allowed("[2001:db8:1:2::1]", 2s, 1ms, 100), HandshakeLimiter::kBurst);
  // The hundred requests used up the burst of this /64, so its very last address is refused, while
  // the neighbouring /64 still has its full burst.
  EXPECT_FALSE(limiter.allow(*Address::parse("[2001:db8:1:2:ffff:ffff:ffff:ffff]:1"), 2s));
  EXPECT_TRUE(limiter.allow(*Address::parse("[2001:db8:1:3::1]:1"), 2s));
}

TEST(HandshakeLimiter, AHostThatKeepsAskingStaysHeldBackWhileTheTableOverflows) {
  HandshakeLimiter limiter;
  const Address busy = *Address::parse("10.0.0.1:4000");
  // Spends the burst at time zero, so that only the refill can answer this host from here on.
  for (int i = 0; i < HandshakeLimiter::kBurst; ++i) limiter.allow(busy, 0s);
  // Over one second, far more hosts than the table holds ask once each, and the busy host
  // asks after each of them.
  const int others = 3 * HandshakeLimiter::kMaxHosts;
  int answered = 0;
  for (int i = 0; i < others; ++i) {
    Duration at = Duration(1s) * i / others;
    Address other =
        *Address::parse(fmt::format("10.{}.{}.{}:1", 1 + i / 65536, i / 256 % 256, i % 256));
    EXPECT_TRUE(limiter.allow(other, at));
    answered += limiter.allow(busy, at);
  }
  // Three times as many hosts have asked as the table holds, so it must have made room by giving
  // up entries.
  EXPECT_LE(limiter.tracked_hosts(), HandshakeLimiter::kMaxHosts);
  // Had the busy host's entry been given up, the host would have come back with a fresh burst and
  // been answered more often than one second of refill allows.
  EXPECT_NEAR(answered, HandshakeLimiter::kPacketsPerSecond, 1);
}

}  // namespace
}  // namespace engine::net::test
