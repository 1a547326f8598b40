#include "src/bin/client/state.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "src/bin/client/build_config.hpp"
#include "src/bin/client/toml_text.hpp"

namespace client {

std::string debug_text(const GameSettings& s) {
  using toml_text::format_float;
  return fmt::format(
      "GameSettings {{ fov: {}, vsync: {}, audio_volume: {}, render_distance: {}, "
      "collision_sounds_mode: {}, collision_fps_threshold: {}, shadows_enabled: {}, "
      "volumetric_lighting: {}, shadow_distance: {}, exposure_mode: {}, "
      "anisotropic_filtering: {}, discord_rpc_enabled: {} }}",
      format_float(s.fov), s.vsync, format_float(s.audio_volume), format_float(s.render_distance),
      variant_name(s.collision_sounds_mode), format_float(s.collision_fps_threshold),
      s.shadows_enabled, s.volumetric_lighting, format_float(s.shadow_distance),
      variant_name(s.exposure_mode), s.anisotropic_filtering, s.discord_rpc_enabled);
}

std::string default_player_name() {
  for (const char* variable : {"USER", "USERNAME"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && toml_text::is_valid_utf8(value)) return value;
  }
  return "Player";
}

LoginData default_login_data() {
  return LoginData{default_player_name(), std::string(build_config::kDefaultServer)};
}

}  // namespace client
