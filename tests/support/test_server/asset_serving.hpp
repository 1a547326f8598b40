#pragma once
// The scripted server's asset transfers to one client: the assets a scenario offers, their list
// read from the server's asset folder, and the answers to the client's requests, sent in
// chunks over the following steps, with the faults the scenario asks for.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "src/protocol/server_message.hpp"
#include "tests/support/test_server/scenario.hpp"

namespace test {

// What the transfers need of the connection to their client.
struct AssetLink {
  std::function<void(const quarvel::protocol::ServerMessage&)> send;
  // Bytes the chunk channel can still queue.
  std::function<std::size_t()> room;
  std::function<void()> disconnect;
};

class AssetServing {
 public:
  void offer(const scenario::Asset& asset) { offered_[asset.id] = asset; }
  // The list of every offered asset; files missing from `folder` are left out (logged).
  quarvel::protocol::ServerMessage::AssetList list(const std::filesystem::path& folder) const;
  // Answers a request from the next step on (a late start some seconds later).
  void request(quarvel::protocol::AssetId id, const std::filesystem::path& folder, double now);
  // Sends what has come due by `now`.
  void step(double now, const AssetLink& link);

 private:
  struct Transfer {
    const scenario::Asset* asset;
    std::filesystem::path folder;
    bool faulty = false;
    double start_at = 0;
    bool started = false;
    bool overlapped = false;
    bool paused = false;  // for a step, halfway
    bool struck = false;  // the halfway fault
    std::uint64_t size = 0;
    std::uint64_t next = 0;
    std::unique_ptr<std::ifstream> file;
  };
  // The asset's file opened for sending; nothing when it cannot be read (logged).
  static std::optional<Transfer> open(const scenario::Asset& asset,
                                      const std::filesystem::path& folder);
  // False once the transfer is over.
  bool send_some(Transfer& transfer, const AssetLink& link);
  // The halfway fault of a start: the AssetStart again, or another asset's.
  void strike(Transfer& transfer, scenario::AssetFault fault, const AssetLink& link);

  std::map<quarvel::protocol::AssetId, scenario::Asset> offered_;
  std::map<quarvel::protocol::AssetId, std::uint64_t> answered_;
  std::vector<Transfer> transfers_;
  std::vector<Transfer> unasked_;  // started during a step, sent from the next
};

}  // namespace test
