// Two live connections with the game's channel limits, A and B, exchanging traffic while a
// hostile peer injects packets into A: the input is a script of steps. Every datagram either
// end writes must stay within the maximum size, and what A holds for its peer within the
// channels' limits.
//
// Script: a sequence of one-byte operations, each followed by its arguments.
// (operation bytes are taken modulo 5)
//   0 n   inject the next n bytes into A as a payload body from its peer (n: one byte)
//   1 t   let t ms pass: both ends update and exchange their packets
//   2 c s A sends a message of s * 64 bytes on channel c (s: one byte)
//   3 c s B sends likewise
//   4 p v like 1 with t = 1, but B's packets reach A with byte p xor v

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

#include "engine/net/connection.hpp"
#include "engine/net/packet.hpp"
#include "engine/net/wire.hpp"
#include "fuzz/seed_writer.hpp"
#include "src/network/connection_config.hpp"

namespace {

using engine::net::Connection;
using engine::net::Duration;
using namespace std::chrono_literals;

constexpr std::uint64_t kToken = 99;

// The most a connection's receiving side may hold under the game's configuration.
std::size_t receive_limit() {
  std::size_t total = 0;
  for (const auto& channel : quarvel::network::connection_config().channels)
    total += channel.kind == engine::net::ChannelKind::ReliableOrdered ? 2 * channel.memory_limit
                                                                       : channel.memory_limit;
  return total;
}

struct Pair {
  Connection a{quarvel::network::connection_config()};
  Connection b{quarvel::network::connection_config()};
  Duration now = 1000s;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(engine::net::kMaxPacketSize);

  Pair() {
    a.set_connected(now);
    b.set_connected(now);
  }

  // Writes `from`'s packets and hands each payload body to `to`, with one byte changed when
  // `flip` says which and how.
  void deliver(Connection& from, Connection& to, std::size_t flip_at = 0, std::uint8_t flip = 0) {
    from.write_packets(now, kToken, [&](std::span<const std::uint8_t> datagram) {
      if (datagram.size() > engine::net::kMaxPacketSize) std::abort();
      buffer.assign(datagram.begin(), datagram.end());
      if (flip != 0 && flip_at < buffer.size()) buffer[flip_at] ^= flip;
      auto packet = engine::net::decode_packet(buffer);
      if (auto* payload = packet ? std::get_if<engine::net::Payload>(&*packet) : nullptr)
        to.process_packet(payload->body, now);
    });
  }

  void step(Duration elapsed, std::size_t flip_at = 0, std::uint8_t flip = 0) {
    now += elapsed;
    a.update(now);
    b.update(now);
    deliver(a, b);
    deliver(b, a, flip_at, flip);
    for (std::uint8_t channel = 0; channel < 3; ++channel) {
      while (a.receive_message(channel)) {
      }
      while (b.receive_message(channel)) {
      }
    }
  }
};

// Real traffic: payload bodies B writes while sending small and sliced messages, and scripts
// that exchange messages both ways.
std::vector<std::vector<std::uint8_t>> seeds() {
  std::vector<std::vector<std::uint8_t>> out{
      {2, 0, 20, 3, 1, 4, 1, 1, 1, 5, 1, 100},
      {3, 2, 200, 3, 0, 1, 4, 30, 1, 4, 12, 255, 1, 1, 1, 200},
  };
  Connection sender(quarvel::network::connection_config());
  sender.set_connected(Duration{0});
  sender.send_message(0, std::vector<std::uint8_t>(20, 1));
  sender.send_message(1, std::vector<std::uint8_t>(3000, 2));
  sender.send_message(2, std::vector<std::uint8_t>(30, 3));
  sender.write_packets(Duration{0}, kToken, [&](std::span<const std::uint8_t> datagram) {
    auto body = datagram.subspan(engine::net::kPayloadHeaderSize);
    for (std::size_t at = 0; at < body.size(); at += 255) {
      auto piece = body.subspan(at, std::min<std::size_t>(255, body.size() - at));
      std::vector<std::uint8_t> script{0, static_cast<std::uint8_t>(piece.size())};
      script.insert(script.end(), piece.begin(), piece.end());
      script.insert(script.end(), {1, 1});
      out.push_back(std::move(script));
    }
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quarvel::fuzz::write_seeds_if_asked(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::size_t limit = receive_limit();
  Pair pair;
  engine::net::ByteReader script(std::span(data, size));
  while (auto op = script.u8()) {
    const int kind = *op % 5;
    auto first = script.u8();
    auto second = kind <= 1 ? std::optional<std::uint8_t>(0) : script.u8();
    if (!first || !second) break;
    switch (kind) {
      case 0:
        if (auto body = script.bytes(*first)) pair.a.process_packet(*body, pair.now);
        break;
      case 1:
        pair.step(std::chrono::milliseconds(*first));
        break;
      case 2:
        pair.a.send_message(*first % 3, std::vector<std::uint8_t>(std::size_t{*second} * 64));
        break;
      case 3:
        pair.b.send_message(*first % 3, std::vector<std::uint8_t>(std::size_t{*second} * 64));
        break;
      case 4:
        pair.step(1ms, *first, *second);
        break;
    }
    if (pair.a.received_memory() > limit) std::abort();
  }
  return 0;
}
