#pragma once
// The client's command line.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/address.hpp"

namespace client {

struct Args {
  engine::net::Address server;
  std::optional<std::string> name;
  std::uint64_t max_delta_ms = 250;
};

// What the process prints and returns instead of starting: the help (status 0) or a command line
// that does not parse (status 2).
struct ArgsExit {
  int status = 0;
  std::string out;
  std::string err;
};

// `argv` as the process received it, program name first.
std::expected<Args, ArgsExit> parse_args(const std::vector<std::string>& argv);

}  // namespace client
