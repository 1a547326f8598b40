// Each end of the connection layer attacked by a peer that writes the wire format by hand, while
// an honest client pings through an honest server all along. At the server end the attacker is
// a client of that server: every attack must leave the honest client served, keep each update
// short and memory bounded, and let a new client in. At the client end the attacker is the
// server of a second client, whose updates must stay short and bounded in memory, and which
// must end the connection itself when the attack breaks the rules; the attacker also sprays the
// honest client with the same traffic from its own address, which must leave it served.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>

#include "tests/engine/net/loopback_pair.hpp"
#include "tests/support/hostile_peer/hostile_peer.hpp"

namespace engine::net::test {
namespace {

using namespace std::chrono_literals;
using ::test::HostilePeer;

constexpr std::uint64_t kAttackerId = 666;
constexpr std::uint64_t kAttackerToken = 0x5eed;
// Generous bounds: the faults these tests guard against took seconds and gigabytes. An update's
// time is the CPU time it used, so a busy machine that keeps the test waiting does not count.
constexpr auto kMaxUpdateTime = 100ms;
constexpr std::size_t kMaxResidentGrowth = 64 * 1024 * 1024;

enum class Victim { Server, Client };

std::string victim_name(const ::testing::TestParamInfo<Victim>& info) {
  return info.param == Victim::Server ? "Server" : "Client";
}

// The end under attack, the hostile peer, and the honest pair stepped alongside.
class Scene {
 public:
  explicit Scene(Victim victim) : victim_(victim), resident_at_start_(::test::resident_bytes()) {
    EXPECT_TRUE(pair.connect());
    pair.server.next_event();
    if (victim == Victim::Server) {
      EXPECT_TRUE(
          attacker.join(pair.server.local_address(), kProtocolId, kAttackerId, [this] { step(); }));
    } else {
      client_.emplace(make_client(attacker.local_address(), kAttackerId, pair.now, LinkConditions{},
                                  kProtocolId, &client_link_));
      EXPECT_TRUE(attacker.accept(kAttackerToken, [this] { step(); }));
      for (int i = 0; i < 5; ++i) step();
      EXPECT_TRUE(client_->connection.is_connected());
      attacker.bystander = pair.client.transport.local_address();
      attacker.bystander_token = pair.client.transport.session_token();
      dropped_by_bystander_ = pair.client.transport.dropped_datagrams();
    }
  }

  // One update of every end, each timed; the clock then moves on by 1 ms. The attacker first
  // reads what the victim sent in the step before, unless the test read it already.
  void step() {
    const Duration now = pair.now;
    attacker.receive();
    if (now - last_ping_ >= 10ms) {
      std::int64_t stamp = now.count();
      std::vector<std::uint8_t> ping(sizeof stamp);
      std::memcpy(ping.data(), &stamp, sizeof stamp);
      pair.client.connection.send_message(0, ping);
      last_ping_ = now;
      ++pings_;
    }
    timed([&] { pair.client.transport.update(now, pair.client.connection); });
    timed([&] { pair.server.update(now); });
    while (auto event = pair.server.next_event())
      if (event->client_id == kAttackerId && event->kind == ServerEvent::Kind::ClientDisconnected)
        attacker_dropped_ = event->reason;
    while (auto ping = pair.server.receive_message(42, 0)) pair.server.send_message(42, 0, *ping);
    if (client_) timed([&] { client_->transport.update(now, client_->connection); });
    drain_victim();
    pair.client.transport.send_packets(now, pair.client.connection);
    timed([&] { pair.server.send_packets(now); });
    if (client_) timed([&] { client_->transport.send_packets(now, client_->connection); });
    while (auto pong = pair.client.connection.receive_message(0)) {
      std::int64_t stamp = 0;
      std::memcpy(&stamp, pong->data(), sizeof stamp);
      worst_round_trip_ = std::max(worst_round_trip_, now - Duration(stamp));
      ++pongs_;
    }
    pair.now += 1ms;
  }
  void run(Duration span) {
    for (Duration end = pair.now + span; pair.now < end;) step();
  }

  // The victim's connection with the attacker, while it lasts.
  Connection* victim() {
    if (victim_ == Victim::Server) return pair.server.connection(kAttackerId);
    return client_->connection.is_disconnected() ? nullptr : &client_->connection;
  }
  std::optional<DisconnectReason> attacker_dropped() const {
    return victim_ == Victim::Server ? attacker_dropped_ : client_->connection.disconnect_reason();
  }
  LossySocket* victim_link() const {
    return victim_ == Victim::Server ? pair.server_link : client_link_;
  }

  // Steps until `newcomer` is connected to the honest server or `limit` has passed, calling
  // `before_each` first in each step; returns whether it connected.
  template <class F>
  bool joins(ClientEnd& newcomer, Duration limit, F&& before_each) {
    for (Duration end = pair.now + limit; pair.now < end; step()) {
      before_each();
      newcomer.transport.update(pair.now, newcomer.connection);
      newcomer.transport.send_packets(pair.now, newcomer.connection);
      if (newcomer.connection.is_connected()) return true;
    }
    return false;
  }

  // What every attack must leave intact.
  void expect_unharmed() {
    if (victim_ == Victim::Client) {
      // Last, the honest client's own token in a disconnect notice, from the wrong address.
      attacker.send_raw(encode_packet(DisconnectNotice{attacker.token(), 0}));
      step();
      // Every datagram sprayed at the honest client reached it and was dropped unread.
      EXPECT_GT(attacker.datagrams_sent_to_bystander(), 0u);
      EXPECT_GE(pair.client.transport.dropped_datagrams() - dropped_by_bystander_,
                attacker.datagrams_sent_to_bystander());
    }
    EXPECT_LT(longest_update_, kMaxUpdateTime);
#ifndef __SANITIZE_ADDRESS__
    // Read once: a second reading may be the larger and wrap the difference around. Not under
    // AddressSanitizer, which holds freed memory back in its quarantine.
    const std::size_t resident = ::test::resident_bytes();
    EXPECT_LT(resident - std::min(resident, resident_at_start_), kMaxResidentGrowth);
#endif
    EXPECT_TRUE(pair.client.connection.is_connected());
    EXPECT_GE(pongs_ + 3, pings_);
    EXPECT_LT(worst_round_trip_, 50ms);
    if (victim_ == Victim::Server) {
      ClientEnd newcomer = make_client(pair.server.local_address(), 77, pair.now);
      EXPECT_TRUE(joins(newcomer, 1s, [] {}));
    }
  }
  // The victim ended the connection for `reason` and told the attacker why.
  void expect_cut_off(DisconnectReason reason) {
    EXPECT_EQ(attacker_dropped(), reason);
    step();
    EXPECT_EQ(attacker.notice_reason(), static_cast<std::uint8_t>(reason));
  }

  LoopbackPair pair{Family::V4, LinkConditions{}};
  HostilePeer attacker;

 private:
  template <class F>
  void timed(F&& call) {
    const auto start = ::test::thread_cpu_time();
    call();
    longest_update_ = std::max<Duration>(longest_update_, ::test::thread_cpu_time() - start);
  }
  void drain_victim() {
    Connection* connection = victim();
    for (std::uint8_t channel = 0; connection && channel < 3; ++channel)
      while (connection->receive_message(channel)) {
      }
  }

  Victim victim_;
  std::size_t resident_at_start_;
  std::optional<ClientEnd> client_;
  LossySocket* client_link_ = nullptr;
  std::optional<DisconnectReason> attacker_dropped_;
  Duration last_ping_{};
  int pings_ = 0;
  int pongs_ = 0;
  Duration worst_round_trip_{};
  Duration longest_update_{};
  std::uint64_t dropped_by_bystander_ = 0;
};

// The first slice of a message announcing `size` bytes.
MessageUnit first_slice(std::uint8_t channel, std::uint64_t id, std::size_t size,
                        std::span<const std::uint8_t> slice) {
  return MessageUnit{channel, id, 0, slice_count_for(size), slice};
}

class HostilePeerAttack : public ::testing::TestWithParam<Victim> {};

TEST_P(HostilePeerAttack, SliceClaimChurnIsCutOffAsAProtocolError) {
  Scene scene(GetParam());
  const std::vector<std::uint8_t> slice(kSliceSize, 7);
  const std::size_t claim = test_config().channels[1].memory_limit - kMessageOverhead;
  std::uint64_t id = 0;
  for (int step = 0; step < 300; ++step) {
    for (int i = 0; i < 20; ++i) {
      MessageUnit unit = first_slice(1, id++, claim, slice);
      scene.attacker.send_units(std::span(&unit, 1));
    }
    if (Connection* victim = scene.victim()) {
      EXPECT_LE(victim->received_memory(), 2 * (kSliceSize + kMessageOverhead) + 1024);
    }
    scene.step();
  }
  scene.expect_cut_off(DisconnectReason::ProtocolError);
  scene.expect_unharmed();
}

TEST_P(HostilePeerAttack, ClaimsOfTheLargestSizesHoldOnlyWhatWasSent) {
  Scene scene(GetParam());
  const std::vector<std::uint8_t> slice(kSliceSize, 7);
  auto largest = [](std::uint8_t channel) {
    return test_config().channels[channel].memory_limit - kMessageOverhead;
  };
  // One claim per channel is within the limits: three slices held, nothing more.
  std::vector<MessageUnit> claims{first_slice(0, 0, largest(0), slice),
                                  first_slice(1, 0, largest(1), slice),
                                  first_slice(2, 0, largest(2), slice)};
  for (const MessageUnit& claim : claims) scene.attacker.send_units(std::span(&claim, 1));
  scene.step();
  ASSERT_NE(scene.victim(), nullptr);
  EXPECT_LE(scene.victim()->received_memory(), 3 * (kSliceSize + kMessageOverhead) + 1024);
  // A reliable channel holds one message in flight and one waiting to be read; a third claim
  // would take more than it may ever hold.
  for (std::uint64_t id : {1, 2}) {
    MessageUnit claim = first_slice(0, id, largest(0), slice);
    scene.attacker.send_units(std::span(&claim, 1));
  }
  scene.run(10ms);
  scene.expect_cut_off(DisconnectReason::ChannelMemoryLimit);
  scene.expect_unharmed();
}

TEST_P(HostilePeerAttack, EmptyMessagesCountAgainstTheMemoryLimit) {
  Scene scene(GetParam());
  // Message 0 never comes, so none of these is ever delivered.
  std::uint64_t id = 1;
  auto flood = [&](std::uint8_t channel, int datagrams) {
    for (int d = 0; d < datagrams; ++d) {
      std::vector<MessageUnit> units;
      for (std::size_t size = 40; size < kMaxPacketSize - 40; size += unit_size(units.back()))
        units.push_back(MessageUnit{channel, id++, 0, 1, {}});
      scene.attacker.send_units(units);
      if (d % 16 == 0) scene.step();
    }
    scene.step();
  };
  flood(0, 234);
  ASSERT_NE(scene.victim(), nullptr);
  EXPECT_EQ(scene.victim()->received_memory(), (id - 1) * kMessageOverhead);
  // Channel 2 is small enough to fill: the peer is cut off at its limit.
  id = 1;
  flood(2, 10);
  scene.expect_cut_off(DisconnectReason::ChannelMemoryLimit);
  scene.expect_unharmed();
}

TEST_P(HostilePeerAttack, RandomAndOversizeDatagramsAreDropped) {
  Scene scene(GetParam());
  std::mt19937 random(3);
  std::vector<std::uint8_t> datagram;
  for (int step = 0; step < 200; ++step) {
    for (int i = 0; i < 10; ++i) {
      // Random bytes, and payloads with the session token followed by random bytes.
      datagram.resize(random() % (kMaxPacketSize + 1));
      for (auto& byte : datagram) byte = static_cast<std::uint8_t>(random());
      if (i % 2 == 0 && datagram.size() >= kPayloadHeaderSize) {
        std::vector<std::uint8_t> header;
        begin_payload(header, scene.attacker.token());
        std::copy(header.begin(), header.end(), datagram.begin());
      }
      scene.attacker.send_raw(datagram);
    }
    // Far over the maximum, and full of empty messages that would each be taken.
    std::vector<MessageUnit> units;
    for (std::uint64_t id = 0; id < 12'000; ++id) units.push_back(MessageUnit{0, id, 0, 1, {}});
    scene.attacker.send_units(units);
    scene.step();
  }
  if (Connection* victim = scene.victim()) {
    EXPECT_LT(victim->received_memory(), 64 * 1024u);
  }
  scene.expect_unharmed();
}

TEST_P(HostilePeerAttack, PeerThatNeverAcknowledgesGetsLittleTraffic) {
  Scene scene(GetParam());
  const std::vector<std::uint8_t> chunk(64 * 1024, 1);
  // The application keeps a few megabytes queued, far more than the window lets out.
  const std::size_t keep_free = test_config().channels[0].memory_limit - 4 * 1024 * 1024;
  std::size_t received_after_first_second = 0;
  for (int step = 0; step < 10'000; ++step) {
    Connection* victim = scene.victim();
    ASSERT_NE(victim, nullptr);
    while (victim->channel_available_memory(0) > keep_free) victim->send_message(0, chunk);
    // Payloads that keep the connection alive and acknowledge nothing.
    if (step % 100 == 0) scene.attacker.send_units({});
    std::size_t received = 0;
    for (const auto& datagram : scene.attacker.receive()) received += datagram.size();
    if (step >= 1000) received_after_first_second += received;
    scene.step();
  }
  // A full-rate sender would have sent hundreds of megabytes; paced resends of the window,
  // backing off, stay below 1 MB/s.
  EXPECT_LT(received_after_first_second, 9'000'000u);
  scene.expect_unharmed();
}

TEST_P(HostilePeerAttack, SparseSequencesKeepDatagramsUnderTheMaximum) {
  Scene scene(GetParam());
  // Every other sequence number, so each packet is a range of its own in the victim's
  // acknowledgements.
  scene.attacker.sequence_step = 2;
  for (int i = 0; i < 600; ++i) scene.attacker.send_units({});
  scene.step();
  ASSERT_NE(scene.victim(), nullptr);
  scene.victim()->send_message(0, std::vector<std::uint8_t>(200'000, 1));
  scene.victim()->send_message(1, std::vector<std::uint8_t>(5'000, 2));
  scene.run(20ms);
  EXPECT_LE(scene.victim_link()->largest_sent(), kMaxPacketSize);
  EXPECT_GT(scene.victim_link()->largest_sent(), kMaxPacketSize - 100);
  scene.expect_unharmed();
}

INSTANTIATE_TEST_SUITE_P(BothEnds, HostilePeerAttack,
                         ::testing::Values(Victim::Server, Victim::Client), victim_name);

TEST(HostilePeerAttack, HandshakeFloodFromManySourcesLocksNobodyOut) {
  using Spread = ::test::ManySources::Spread;
  for (Spread spread : {Spread::Ports, Spread::Hosts}) {
    ::test::ManySources sources(spread);
    SCOPED_TRACE(fmt::format("{} sources, {}", sources.count(),
                             spread == Spread::Ports ? "ports of one host"
                             : sources.forged()      ? "forged hosts"
                                                     : "bound hosts"));
    Scene scene(Victim::Server);
    const std::vector<std::uint8_t> request = encode_packet(ConnectionRequest{kProtocolId, 5});
    std::size_t sent = 0;
    auto flood = [&] {
      for (int i = 0; i < 40; ++i) sources.send(sent++, scene.pair.server.local_address(), request);
    };
    // A second of flooding first, so any table of handshakes in progress is full.
    const std::uint64_t dropped = scene.pair.server.dropped_datagrams();
    for (int step = 0; step < 1000; ++step) {
      flood();
      scene.step();
    }
    if (spread == Spread::Ports) {
      // One host is answered a burst and then a few times a second, from however many ports.
      EXPECT_LE(sent - (scene.pair.server.dropped_datagrams() - dropped),
                HandshakeLimiter::kBurst + HandshakeLimiter::kPacketsPerSecond + 1);
    }
    // A newcomer on another host gets in during the flood.
    ClientEnd newcomer = make_client(bind_socket(loopback_host(2)),
                                     scene.pair.server.local_address(), 78, scene.pair.now);
    EXPECT_TRUE(scene.joins(newcomer, 2s, flood));
    scene.expect_unharmed();
  }
}

TEST(HostilePeerAttack, AnUpdateTakesABoundedShareOfAFlood) {
  Scene scene(Victim::Server);
  const Server& server = scene.pair.server;
  // From the connected attacker: beyond its share of one update, the rest is dropped.
  std::uint64_t dropped = server.dropped_datagrams();
  for (int i = 0; i < 2500; ++i) scene.attacker.send_units({});
  scene.step();
  EXPECT_EQ(server.dropped_datagrams() - dropped, 2500u - 2048u);
  // From strangers: one update reads kUpdateReceiveBudget, the next the rest.
  auto stranger = UdpSocket::bind(Address::loopback(Family::V4, 0));
  ASSERT_TRUE(stranger);
  scene.pair.server.update(scene.pair.now);  // takes what the honest client sent
  const std::size_t flood = kUpdateReceiveBudget.datagrams + 1000;
  const std::vector<std::uint8_t> junk{0xff};
  for (std::size_t i = 0; i < flood; ++i)
    ASSERT_TRUE((*stranger)->send_to(server.local_address(), junk));
  dropped = server.dropped_datagrams();
  scene.pair.server.update(scene.pair.now);
  EXPECT_EQ(server.dropped_datagrams() - dropped, kUpdateReceiveBudget.datagrams);
  scene.pair.server.update(scene.pair.now);
  EXPECT_EQ(server.dropped_datagrams() - dropped, flood);
}

}  // namespace
}  // namespace engine::net::test
