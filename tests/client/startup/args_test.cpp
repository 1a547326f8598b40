/*
 * Pins down how a client command line is read: which forms are taken, which are refused and what
 * the caller must print and return. The tests go through command(), which puts the program name in
 * front, and look at the result of parse_args. That result holds either the parsed values or an
 * exit record with a status and text for the two output streams. Help travels by the exit record
 * as well, with status 0.
 */
#include <gtest/gtest.h>

#include "src/bin/client/args.hpp"
#include "src/bin/client/build_config.hpp"

namespace {
using client::parse_args;

// Expects args without a program name, since "quarvel-client" becomes element 0 and pushes the
// real arguments to index 1 onwards.
std::vector<std::string> command(std::vector<std::string> args) {
  args.insert(args.begin(), "quarvel-client");
  return args;
}

TEST(Args, DefaultsWhenNothingIsGiven) {
  auto args = parse_args(command({}));
  ASSERT_TRUE(args);
  EXPECT_EQ(args->server.to_string(), client::build_config::kDefaultServer);
  EXPECT_EQ(args->name, std::nullopt);
  EXPECT_EQ(args->max_delta_ms, 250u);
}

TEST(Args, AcceptedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string server;
    std::optional<std::string> name;
    std::uint64_t max_delta_ms;
  };
  // An empty --name stays an empty string, distinct from nullopt for a missing option. The last
  // case is 2^64 - 1, the largest delta taken.
  const Case cases[] = {
      {{"-s", "10.0.0.1:6000", "-n", "bob"}, "10.0.0.1:6000", "bob", 250},
      {{"--server=[::1]:5000", "--name", ""}, "[::1]:5000", "", 250},
      {{"--server", "[2001:db8::1]:1", "--max-delta-ms", "1000"},
       "[2001:db8::1]:1",
       std::nullopt,
       1000},
      {{"--max-delta-ms", "1"}, std::string(client::build_config::kDefaultServer), std::nullopt, 1},
      {{"--max-delta-ms", "18446744073709551615"},
       std::string(client::build_config::kDefaultServer),
       std::nullopt,
       UINT64_MAX},
  };
  for (const auto& c : cases) {
    auto args = parse_args(command(c.args));
    ASSERT_TRUE(args) << c.args[0] << args.error().err;
    EXPECT_EQ(args->server.to_string(), c.server);
    EXPECT_EQ(args->name, c.name);
    EXPECT_EQ(args->max_delta_ms, c.max_delta_ms);
  }
}

TEST(Args, RefusedCommandLinesExitWithStatusTwoOnStandardError) {
  // The server must be a numeric address with a port: host names fail, an IPv6 address needs
  // brackets to set its port apart, and 70000 exceeds 65535. The lone byte \xe9 is not valid
  // UTF-8. 18446744073709551616 is 2^64, one past the accepted maximum.
  const std::vector<std::string> cases[] = {
      {"--server", "localhost:5000"},
      {"--server", "127.0.0.1"},
      {"--server", "::1:5000"},
      {"--server", "127.0.0.1:70000"},
      {"--server"},
      {"--name", "caf\xe9"},
      {"--max-delta-ms", "0"},
      {"--max-delta-ms", "fast"},
      {"--max-delta-ms", "-5"},
      {"--max-delta-ms", "18446744073709551616"},
      {"--version"},
      {"extra"},
  };
  for (const auto& c : cases) {
    auto args = parse_args(command(c));
    ASSERT_FALSE(args) << c[0];
    EXPECT_EQ(args.error().status, 2) << c[0];
    EXPECT_TRUE(args.error().out.empty()) << c[0];
    EXPECT_NE(args.error().err.find("quarvel-client"), std::string::npos) << c[0];  // usage
  }
}

TEST(Args, HelpListsEveryOptionOnStandardOutput) {
  for (const char* flag : {"-h", "--help"}) {
    auto args = parse_args(command({flag}));
    ASSERT_FALSE(args);
    EXPECT_EQ(args.error().status, 0);
    EXPECT_TRUE(args.error().err.empty());
    const std::string& help = args.error().out;
    // The default server and delta are looked for too, so the help text has to follow a change of
    // either.
    for (const std::string& expected : std::vector<std::string>{
             "Game client for quarvel multiplayer", "quarvel-client", "-s,--server SERVER",
             "Server address to connect to", std::string(client::build_config::kDefaultServer),
             "-n,--name NAME", "Player name (defaults to system username)",
             "--max-delta-ms MAX_DELTA_MS", "Maximum delta time per update in milliseconds.",
             "250"})
      EXPECT_NE(help.find(expected), std::string::npos) << expected << "\n" << help;
  }
}

}  // namespace
