/*
 * Times a bulk transfer from a client to a server in the same process, both on loopback sockets
 * and both driven by one thread through the pump lambda. Small timestamped messages share the
 * connection with the bulk chunks, so the result holds both the throughput and the delay small
 * messages suffer beside heavy traffic. A nonzero loss wraps the socket of each end in a lossy
 * one.
 */
#include <cstdio>
#include <memory>

#include "bench/net/transfer.hpp"
#include "engine/net/client_transport.hpp"
#include "engine/net/lossy_socket.hpp"
#include "engine/net/server.hpp"
#include "engine/net/udp_socket.hpp"

namespace bench::net {
namespace {

using namespace engine::net;

constexpr std::uint64_t kProtocolId = 7;
constexpr std::uint8_t kSmallChannel = 0;
constexpr std::uint8_t kBulkChannel = 1;

std::unique_ptr<DatagramSocket> socket_for(double loss, std::uint64_t seed) {
  auto socket = UdpSocket::bind(Address::loopback(Family::V4, 0));
  if (!socket) {
    std::fprintf(stderr, "bind failed: %s\n", socket.error().message().c_str());
    std::exit(1);
  }
  if (loss == 0.0) return std::move(*socket);
  return std::make_unique<LossySocket>(std::move(*socket), LinkConditions{loss, 0.0, 0.0, seed});
}

Duration now() {
  return Duration(clock_ns());
}

}  // namespace

TransferResult run_connection_layer(double loss) {
  ConnectionConfig config{
      1024 * 1024,
      {{kSmallChannel, ChannelKind::ReliableOrdered, std::chrono::milliseconds(100), kWindowBytes},
       {kBulkChannel, ChannelKind::ReliableOrdered, std::chrono::milliseconds(200), kWindowBytes}}};
  Server server(socket_for(loss, 1),
                ServerConfig{.protocol_id = kProtocolId, .max_clients = 4, .connection = config});
  auto transport =
      ClientTransport::create(socket_for(loss, 2), {kProtocolId, 1, server.local_address()}, now());
  Connection client(config);
  // Both ends read before either sends, so what the client sends in one call reaches the server in
  // the next at the earliest.
  auto pump = [&] {
    transport->update(now(), client);
    server.update(now());
    transport->send_packets(now(), client);
    server.send_packets(now());
  };
  while (!(client.is_connected() && server.is_connected(1))) pump();

  const std::vector<std::uint8_t> chunk(kChunkBytes, 0x5a);
  TransferResult result;
  std::size_t queued = 0;
  std::int64_t start = clock_ns();
  std::int64_t next_small = start;
  std::int64_t deadline = start + std::chrono::nanoseconds(kRunLimit).count();
  while (result.bytes < kTotalBytes && clock_ns() < deadline && client.is_connected()) {
    // The channel's free memory acts as the send window: chunks go in until less than one fits,
    // and later rounds top it up as the connection releases memory.
    while (queued < kTotalBytes && client.channel_available_memory(kBulkChannel) >= kChunkBytes) {
      client.send_message(kBulkChannel, chunk);
      queued += kChunkBytes;
    }
    if (clock_ns() >= next_small) {
      client.send_message(kSmallChannel, small_message());
      // Advancing from the planned time rather than from now keeps the average rate: after a round
      // lasting three intervals, the following rounds send one message each until the schedule is
      // caught up.
      next_small += std::chrono::nanoseconds(kSmallInterval).count();
    }
    pump();
    while (auto message = server.receive_message(1, kSmallChannel))
      result.small_latencies_ms.push_back(latency_ms(message->data()));
    while (auto message = server.receive_message(1, kBulkChannel)) result.bytes += message->size();
  }
  result.seconds = static_cast<double>(clock_ns() - start) / 1e9;
  return result;
}

}  // namespace bench::net
