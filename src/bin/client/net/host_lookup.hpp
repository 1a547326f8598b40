#pragma once
// A host-name lookup run on a thread of its own, so the frame never waits for the resolver; the
// frame polls it and gives up on it after a time-out.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/address.hpp"

namespace client::net {

// Every address of a host with a port, or the resolver's error text.
using LookupResult = std::expected<std::vector<engine::net::Address>, std::string>;
using HostLookup = std::function<LookupResult(const std::string& host, std::uint16_t port)>;

class BackgroundLookup {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `lookup` on a detached thread; a lookup that outlives its poller finishes alone.
  BackgroundLookup(HostLookup lookup, std::string host, std::uint16_t port,
                   Clock::time_point started);

  // The result once there is one.
  std::optional<LookupResult> poll() const;
  Clock::time_point started() const { return started_; }

 private:
  struct Shared {
    std::mutex mutex;
    std::optional<LookupResult> result;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  Clock::time_point started_;
};

}  // namespace client::net
