#include "src/bin/client/net/host_lookup.hpp"

#include <thread>

namespace client::net {

BackgroundLookup::BackgroundLookup(HostLookup lookup, std::string host, std::uint16_t port,
                                   Clock::time_point started)
    : started_(started) {
  std::thread([shared = shared_, lookup = std::move(lookup), host = std::move(host), port] {
    LookupResult result = lookup(host, port);
    std::lock_guard lock(shared->mutex);
    shared->result = std::move(result);
  }).detach();
}

std::optional<LookupResult> BackgroundLookup::poll() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->result;
}

}  // namespace client::net
