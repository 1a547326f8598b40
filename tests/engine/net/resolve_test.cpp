#include "engine/net/resolve.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ResolveHost, FindsLocalhostAndHearsItsStopWhateverTheResolverDoes) {
  auto local = engine::net::resolve_host("localhost", 5000);
  ASSERT_TRUE(local) << local.error();
  ASSERT_FALSE(local->empty());
  for (const auto& address : *local) {
    EXPECT_EQ(address, engine::net::Address::loopback(address.family(), 5000))
        << address.to_string();
  }

  // A name only a name server could answer: with no answer (or none reachable) the lookup
  // would wait for the resolver's time-outs; asked to stop, it returns at once.
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  const auto begin = std::chrono::steady_clock::now();
  auto far = engine::net::resolve_host("quarvel-resolve-test.invalid", 5000, stop.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  EXPECT_FALSE(far);

  std::stop_source stopped;
  stopped.request_stop();
  auto never = engine::net::resolve_host("localhost", 5000, stopped.get_token());
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error(), "lookup stopped");
}

}  // namespace
