#include "engine/net/resolve.hpp"

#include <netdb.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// ThreadSanitizer cannot follow the threads that glibc starts for getaddrinfo_a (they are made
// inside glibc, out of its sight), so a build with it looks names up on a thread of its own.
#if defined(__SANITIZE_THREAD__)
#define QUARVEL_LOOKUP_ON_OWN_THREAD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUARVEL_LOOKUP_ON_OWN_THREAD 1
#endif
#endif

namespace engine::net {
namespace {

std::vector<Address> addresses_of(const addrinfo* results) {
  std::vector<Address> found;
  for (const addrinfo* entry = results; entry; entry = entry->ai_next) {
    if (auto address = Address::from_sockaddr(entry->ai_addr, entry->ai_addrlen))
      found.push_back(*address);
  }
  return found;
}

std::expected<std::vector<Address>, std::string> answer(int error, const addrinfo* results) {
  if (error != 0) return std::unexpected(std::string(gai_strerror(error)));
  return addresses_of(results);
}

#ifdef QUARVEL_LOOKUP_ON_OWN_THREAD

// A blocking lookup on a detached thread; whichever of it and the caller lets go last frees it.
struct ThreadLookup {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  int error = 0;
  addrinfo* results = nullptr;
  ~ThreadLookup() {
    if (results) freeaddrinfo(results);
  }
};

std::expected<std::vector<Address>, std::string> lookup(const std::string& host, std::uint16_t port,
                                                        std::stop_token stop) {
  auto pending = std::make_shared<ThreadLookup>();
  std::thread([pending, host, service = std::to_string(port)] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &results);
    std::lock_guard lock(pending->mutex);
    pending->error = error;
    pending->results = results;
    pending->done = true;
    pending->done_changed.notify_all();
  }).detach();
  std::unique_lock lock(pending->mutex);
  while (!pending->done) {
    if (stop.stop_requested()) return std::unexpected(std::string("lookup stopped"));
    pending->done_changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  return answer(pending->error, pending->results);
}

#else

// How often a waiting lookup looks at its stop token.
constexpr timespec kStopCheckInterval{0, 20'000'000};

// A lookup handed to the resolver's threads. One that has begun cannot be called off, and the
// resolver writes its answer into the request whenever it ends, so the request is freed by
// whichever lets go last: the caller, or the resolver's notice that the lookup is done.
struct PendingLookup {
  std::string host;
  std::string service;
  addrinfo hints{};
  gaicb request{};
  std::atomic<int> holders{2};

  void release() {
    if (holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (request.ar_result) freeaddrinfo(request.ar_result);
    delete this;
  }
};

void lookup_done(sigval value) {
  static_cast<PendingLookup*>(value.sival_ptr)->release();
}

std::expected<std::vector<Address>, std::string> lookup(const std::string& host, std::uint16_t port,
                                                        std::stop_token stop) {
  auto* pending = new PendingLookup{.host = host, .service = std::to_string(port)};
  pending->hints.ai_family = AF_UNSPEC;
  pending->hints.ai_socktype = SOCK_DGRAM;
  pending->request.ar_name = pending->host.c_str();
  pending->request.ar_service = pending->service.c_str();
  pending->request.ar_request = &pending->hints;
  sigevent notice{};
  notice.sigev_notify = SIGEV_THREAD;
  notice.sigev_notify_function = lookup_done;
  notice.sigev_value.sival_ptr = pending;
  gaicb* list[] = {&pending->request};
  if (int error = getaddrinfo_a(GAI_NOWAIT, list, 1, &notice); error != 0) {
    // A failure may still have queued the lookup, or may still send the notice: keep the
    // notice's hold, so the request outlives both (a few bytes lost if neither comes).
    pending->release();
    return std::unexpected(std::string(gai_strerror(error)));
  }
  int error;
  while ((error = gai_error(&pending->request)) == EAI_INPROGRESS) {
    if (stop.stop_requested()) {
      // Called off before it began: no notice comes, so both holds go here.
      if (gai_cancel(&pending->request) == EAI_CANCELED) pending->release();
      pending->release();
      return std::unexpected(std::string("lookup stopped"));
    }
    gai_suspend(list, 1, &kStopCheckInterval);
  }
  auto result = answer(error, pending->request.ar_result);
  pending->release();
  return result;
}

#endif

}  // namespace

std::optional<std::pair<std::string, std::uint16_t>> split_host_port(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view port_text = text.substr(colon + 1);
  std::uint16_t port = 0;
  auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || error != std::errc{} || end != port_text.data() + port_text.size())
    return std::nullopt;
  return std::pair{std::string(text.substr(0, colon)), port};
}

std::expected<std::vector<Address>, std::string> resolve_host(const std::string& host,
                                                              std::uint16_t port,
                                                              std::stop_token stop) {
  if (stop.stop_requested()) return std::unexpected(std::string("lookup stopped"));
  return lookup(host, port, std::move(stop));
}

}  // namespace engine::net
