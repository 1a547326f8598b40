#include "src/bin/client/audio_schedule.hpp"

#include "src/bin/client/app_state.hpp"
#include "src/bin/client/audio/debug_ui.hpp"

namespace client {

void add_audio_systems(engine::App& app) {
  using namespace audio;
  app.init_resource<AudioDebugState>();
  app.add_systems(engine::on_exit(AppState::InGame), engine::system<cleanup_audio_debug_state>());
  app.add_systems(engine::Update,
                  engine::systems<handle_audio_debug_input, update_audio_debug_visibility,
                                  update_audio_debug_display, setup_main_bus_monitor,
                                  map_loudness_nodes_to_buses>()
                      .run_if(engine::in_state(AppState::InGame)));
}

}  // namespace client
