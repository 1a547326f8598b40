// Classifies arbitrary datagrams as server-query packets and decodes them as reply payloads.

#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/seed_writer.hpp"
#include "src/protocol/query.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quarvel::fuzz::write_seeds_if_asked(*argc, *argv, [] {
    using quarvel::protocol::ServerInfo;
    std::vector<std::vector<std::uint8_t>> seeds{quarvel::protocol::build_query_request()};
    for (const ServerInfo& info :
         {ServerInfo{}, ServerInfo{"Quarry Night", "motd", 3, 16, {"sandbox", "eu"}, "v1"},
          ServerInfo{"Zoë's ✓", "", 0, 64, {}, "trailing"}})
      seeds.push_back(quarvel::protocol::build_query_response(info).value());
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto packet = quarvel::protocol::parse_query_packet(bytes);
  (void)quarvel::protocol::decode_server_info(bytes);
  // A reply that classifies as one must carry what its payload decodes to.
  if (const auto* reply = std::get_if<quarvel::protocol::QueryPacket::Response>(&packet.value)) {
    const auto payload = quarvel::protocol::decode_server_info(bytes.subspan(5));
    if (!payload || *payload != reply->info) __builtin_trap();
  }
  return 0;
}
