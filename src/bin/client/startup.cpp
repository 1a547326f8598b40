/*
 * Takes the clock first, so a bad clock ends the start before anything is printed or touched on
 * disk. The cache and config folders are then cleared of leftovers before the saved login and
 * settings are read. The saved login fills in what the arguments leave open.
 */
#include "src/bin/client/startup.hpp"

#include "src/app_dirs/app_dirs.hpp"
#include "src/app_dirs/staged_file.hpp"
#include "src/bin/client/build_config.hpp"

namespace client {

namespace {

// The default address in the same text form as a parsed command-line value.
std::string default_server_text() {
  // Parsing and printing again gives the spelling that `to_string` gives for the argument, so the
  // two compare equal; a default that does not parse is compared as it stands.
  auto address = engine::net::Address::parse(build_config::kDefaultServer);
  return address ? address->to_string() : std::string(build_config::kDefaultServer);
}

}  // namespace

std::expected<AppConfig, std::string> prepare_startup(const Args& args,
                                                      std::chrono::system_clock::time_point now,
                                                      std::ostream& out, std::ostream& err) {
  auto since_epoch = now.time_since_epoch();
  if (since_epoch.count() < 0) return std::unexpected("system time before UNIX epoch");

  std::string server = args.server.to_string();
  out << "Starting quarvel client...\n";
  out << "Default server: " << server << '\n';
  if (args.name) out << "Player name: " << *args.name << '\n';
  out.flush();

  AppConfig config;
  config.cache_dir = quarvel::app_dirs::asset_cache_root();
  if (auto created = quarvel::app_dirs::ensure_dir(config.cache_dir); !created)
    err << "Warning: Failed to create asset cache directory: " << created.error().message()
        << std::endl;
  // Partial files of writes that an earlier run never finished (a pack's can be large).
  std::size_t removed = quarvel::app_dirs::remove_stale_staged_files(config.cache_dir);
  if (auto config_dir = quarvel::app_dirs::app_config_dir())
    removed += quarvel::app_dirs::remove_stale_staged_files(*config_dir);
  if (removed > 0) out << "Removed " << removed << " unfinished files left by an earlier run\n";

  LoginData login = load_login_data();
  // An argument equal to the default counts as not given, so the saved address wins even when the
  // default was typed out.
  config.server_text = server == default_server_text() ? login.server_address : server;
  // Two seconds after the epoch gives 2000000000; the check above keeps a negative count from
  // wrapping.
  config.client_id = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
  config.player_name = args.name.value_or(login.username);
  config.max_delta_ms = args.max_delta_ms;
  config.settings = load_settings();
  return config;
}

}  // namespace client
