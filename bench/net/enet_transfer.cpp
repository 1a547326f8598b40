/*
 * Runs a bulk transfer with small timestamped messages beside it through ENet, with one thread
 * polling the client and server hosts in turn. The pump lambda adds what the server receives to
 * the result, and the sending loop reads that byte count back to decide how much more it may
 * queue.
 */
#include <enet/enet.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/net/transfer.hpp"

namespace bench::net {
namespace {

constexpr enet_uint8 kSmallChannel = 0;
constexpr enet_uint8 kBulkChannel = 1;

double g_loss = 0.0;
std::mt19937_64 g_random(3);

// Drops received datagrams the way the lossy socket does for the other library.
int drop_some(ENetHost*, ENetEvent*) {
  // Returning 1 tells ENet the datagram was handled, which discards it; 0 lets it through. Draws
  // lie in [0, 1), so a loss of 0.05 drops about one in twenty.
  return std::uniform_real_distribution<double>(0.0, 1.0)(g_random) < g_loss ? 1 : 0;
}

}  // namespace

TransferResult run_enet(double loss) {
  if (enet_initialize() != 0) {
    std::fprintf(stderr, "enet_initialize failed\n");
    std::exit(1);
  }
  g_loss = loss;
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = 0;
  ENetHost* server = enet_host_create(&address, 4, 2, 0, 0);
  ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
  if (!server || !client) {
    std::fprintf(stderr, "enet_host_create failed\n");
    std::exit(1);
  }
  // Binding to port 0 let the system choose the port, so it is read back here for the client to
  // connect to.
  enet_socket_get_address(server->socket, &address);
  enet_address_set_host_ip(&address, "127.0.0.1");
  if (loss > 0.0) {
    server->intercept = drop_some;
    client->intercept = drop_some;
  }
  // This only starts the handshake; pumping both hosts completes it.
  ENetPeer* peer = enet_host_connect(client, &address, 2, 0);

  TransferResult result;
  bool connected = false;
  auto pump = [&] {
    ENetEvent event;
    while (enet_host_service(client, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    while (enet_host_service(server, &event, 0) > 0) {
      if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
      if (event.channelID == kSmallChannel)
        result.small_latencies_ms.push_back(latency_ms(event.packet->data));
      else
        result.bytes += event.packet->dataLength;
      enet_packet_destroy(event.packet);
    }
  };
  while (!connected) pump();

  const std::vector<std::uint8_t> chunk(kChunkBytes, 0x5a);
  std::size_t queued = 0;
  std::int64_t start = clock_ns();
  std::int64_t next_small = start;
  std::int64_t deadline = start + std::chrono::nanoseconds(kRunLimit).count();
  while (result.bytes < kTotalBytes && clock_ns() < deadline) {
    // Bytes queued but not yet received by the server stay within the window: with room for four
    // chunks and three outstanding, one more goes out, then none until a chunk arrives.
    while (queued < kTotalBytes && queued - result.bytes + kChunkBytes <= kWindowBytes) {
      enet_peer_send(peer, kBulkChannel,
                     enet_packet_create(chunk.data(), chunk.size(), ENET_PACKET_FLAG_RELIABLE));
      queued += kChunkBytes;
    }
    if (clock_ns() >= next_small) {
      std::vector<std::uint8_t> small = small_message();
      enet_peer_send(peer, kSmallChannel,
                     enet_packet_create(small.data(), small.size(), ENET_PACKET_FLAG_RELIABLE));
      next_small += std::chrono::nanoseconds(kSmallInterval).count();
    }
    pump();
    enet_host_flush(client);
    enet_host_flush(server);
  }
  result.seconds = static_cast<double>(clock_ns() - start) / 1e9;
  enet_host_destroy(client);
  enet_host_destroy(server);
  enet_deinitialize();
  return result;
}

}  // namespace bench::net
