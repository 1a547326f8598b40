#include "engine/net/resolve.hpp"

#include <gtest/gtest.h>

#include <stop_token>

namespace {

TEST(ResolveHost, FindsLocalhostAndStopsWhenAskedBeforeItStarts) {
  auto local = engine::net::resolve_host("localhost", 5000);
  ASSERT_TRUE(local) << local.error();
  ASSERT_FALSE(local->empty());
  for (const auto& address : *local) {
    EXPECT_EQ(address, engine::net::Address::loopback(address.family(), 5000))
        << address.to_string();
  }

  std::stop_source stopped;
  stopped.request_stop();
  auto never = engine::net::resolve_host("localhost", 5000, stopped.get_token());
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error(), "lookup stopped");
}

}  // namespace
