// Datagrams from anywhere on the network: the handshake and payload decoder, then a payload body
// fed to a live connection (acks, channel pieces, slices), then whatever it delivers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "engine/net/connection.hpp"
#include "engine/net/packet.hpp"
#include "fuzz/seed_writer.hpp"

namespace {

using engine::net::ChannelKind;

engine::net::ConnectionConfig config() {
  engine::net::ConnectionConfig config;
  config.channels = {{0, ChannelKind::ReliableOrdered, std::chrono::milliseconds(100), 1 << 20},
                     {1, ChannelKind::Unreliable, std::chrono::milliseconds(0), 1 << 20}};
  return config;
}

// Real traffic: handshake packets and the payloads of one end sending small and sliced
// messages on both channels.
std::vector<std::vector<std::uint8_t>> seeds() {
  std::vector<std::vector<std::uint8_t>> out{
      engine::net::encode_packet(engine::net::ConnectionRequest{7, 42}),
      engine::net::encode_packet(engine::net::Challenge{42, 99}),
      engine::net::encode_packet(engine::net::Accepted{99}),
      engine::net::encode_packet(engine::net::DisconnectNotice{99, 1}),
  };
  engine::net::Connection sender(config());
  sender.set_connected(engine::net::Duration{0});
  sender.send_message(0, std::vector<std::uint8_t>(20, 1));
  sender.send_message(0, std::vector<std::uint8_t>(5000, 2));
  sender.send_message(1, std::vector<std::uint8_t>(30, 3));
  sender.write_packets(engine::net::Duration{0}, 99, [&](std::span<const std::uint8_t> packet) {
    out.emplace_back(packet.begin(), packet.end());
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quarvel::fuzz::write_seeds_if_asked(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto packet = engine::net::decode_packet(std::span(data, size));
  if (!packet) return 0;
  auto* payload = std::get_if<engine::net::Payload>(&*packet);
  if (!payload) return 0;
  engine::net::Connection connection(config());
  connection.set_connected(engine::net::Duration{0});
  connection.process_packet(payload->body, engine::net::Duration{1});
  for (std::uint8_t channel : {0, 1}) {
    while (connection.receive_message(channel)) {
    }
  }
  connection.write_packets(engine::net::Duration{2}, payload->token,
                           [](std::span<const std::uint8_t>) {});
  return 0;
}
