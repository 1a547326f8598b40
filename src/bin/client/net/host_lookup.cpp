/*
 * Runs a host lookup as a pool task that leaves its answer in a locked slot, where poll finds it.
 */
#include "src/bin/client/net/host_lookup.hpp"

#include <utility>

namespace client::net {

BackgroundLookup::BackgroundLookup(engine::TaskPool& io, HostLookup lookup, std::string host,
                                   std::uint16_t port, Clock::time_point started)
    : started_(started) {
  // The task owns copies of the shared slot and stop source, so it may outlive this object.
  task_ = io.spawn([shared = shared_, own = stop_, lookup = std::move(lookup),
                    host = std::move(host), port](std::stop_token pool) {
    // Either the pool shutting down or this lookup being dropped stops the wait.
    std::stop_callback forward(pool, [&own] { own.request_stop(); });
    LookupResult result = lookup(host, port, own.get_token());
    std::lock_guard lock(shared->mutex);
    shared->result = std::move(result);
  });
}

BackgroundLookup::~BackgroundLookup() {
  stop_.request_stop();
}

std::optional<LookupResult> BackgroundLookup::poll() const {
  {
    std::lock_guard lock(shared_->mutex);
    // Read before the cancellation check, so an answer already stored wins.
    if (shared_->result) return shared_->result;
  }
  if (task_.is_cancelled()) return LookupResult(std::unexpected(std::string("lookup stopped")));
  return std::nullopt;
}

}  // namespace client::net
