#pragma once
// What `main` works out before the application exists: the start-up lines, the asset cache
// folder (cleared of what interrupted writes left), the saved login and settings, and the
// values the application starts with.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <ostream>
#include <string>

#include "src/bin/client/args.hpp"
#include "src/bin/client/state.hpp"

namespace client {

// The values the application build takes from `main`.
struct AppConfig {
  std::filesystem::path cache_dir;
  std::uint64_t max_delta_ms = 250;
  std::uint64_t client_id = 0;
  std::string server_text;  // shown in the connect panel
  std::string player_name;  // shown in the connect panel
  GameSettings settings;
};

// Runs the start-up steps with the clock reading `now`, printing the start-up lines to `out` and
// the cache warning to `err`. Fails only on a clock before the UNIX epoch.
std::expected<AppConfig, std::string> prepare_startup(const Args& args,
                                                      std::chrono::system_clock::time_point now,
                                                      std::ostream& out, std::ostream& err);

}  // namespace client
