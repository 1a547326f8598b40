#pragma once
// A host-name lookup run as a task on the I/O pool, so the frame never waits for the resolver;
// the frame polls it and gives up on it after a time-out. Dropping the lookup, or the pool
// shutting down, stops it: the resolver is left to finish alone and its answer is dropped, so
// the pool's thread is free again at once.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "engine/app/task_pool.hpp"
#include "engine/net/address.hpp"

namespace client::net {

// Every address of a host with a port, or the resolver's error text.
using LookupResult = std::expected<std::vector<engine::net::Address>, std::string>;
// A lookup that waits for its answer until `stop` is requested.
using HostLookup =
    std::function<LookupResult(const std::string& host, std::uint16_t port, std::stop_token stop)>;

class BackgroundLookup {
 public:
  using Clock = std::chrono::steady_clock;

  BackgroundLookup(engine::TaskPool& io, HostLookup lookup, std::string host, std::uint16_t port,
                   Clock::time_point started);
  ~BackgroundLookup();
  BackgroundLookup(const BackgroundLookup&) = delete;
  BackgroundLookup& operator=(const BackgroundLookup&) = delete;

  // The result once there is one; a lookup the pool ended unrun counts as failed.
  std::optional<LookupResult> poll() const;
  Clock::time_point started() const { return started_; }

 private:
  struct Shared {
    std::mutex mutex;
    std::optional<LookupResult> result;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::stop_source stop_;
  engine::Task<std::monostate> task_;
  Clock::time_point started_;
};

}  // namespace client::net
