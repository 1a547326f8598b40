/*
 * Builds the login used when no saved one can be read.
 */
#include "src/bin/client/state.hpp"

#include <cstdlib>

#include "engine/text/utf8.hpp"
#include "src/bin/client/build_config.hpp"
#include "src/bin/client/toml_text.hpp"

namespace client {

std::string default_player_name() {
  for (const char* variable : {"USER", "USERNAME"}) {
    // Text that is not UTF-8 is passed over like an unset variable, since `login_data_to_toml`
    // would refuse it.
    const char* value = std::getenv(variable);
    if (value != nullptr && engine::text::is_valid_utf8(value)) return value;
  }
  return "Player";
}

LoginData default_login_data() {
  return LoginData{default_player_name(), std::string(build_config::kDefaultServer)};
}

}  // namespace client
