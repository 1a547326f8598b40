#include "engine/net/resolve.hpp"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

namespace {

// Numeric names go through the resolver like any other but need neither a hosts file nor a name
// server, so the test holds on a machine set up without either.
TEST(ResolveHost, FindsLoopbackAddressesAndStopsWhenAskedBeforeItStarts) {
  for (const auto family : {engine::net::Family::V4, engine::net::Family::V6}) {
    const engine::net::Address expected = engine::net::Address::loopback(family, 5000);
    const std::string host = family == engine::net::Family::V4 ? "127.0.0.1" : "::1";
    auto found = engine::net::resolve_host(host, 5000);
    ASSERT_TRUE(found) << host << ": " << found.error();
    EXPECT_EQ(*found, std::vector<engine::net::Address>{expected}) << host;
  }

  std::stop_source stopped;
  stopped.request_stop();
  auto never = engine::net::resolve_host("localhost", 5000, stopped.get_token());
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error(), "lookup stopped");
}

}  // namespace
