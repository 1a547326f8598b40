#include "src/bin/client/app.hpp"

#include <algorithm>
#include <chrono>

#include "src/bin/client/client_id.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/state.hpp"

namespace client {

namespace {

// Milliseconds beyond what the clock can hold are capped instead of wrapping negative.
engine::Duration max_frame_delta(std::uint64_t milliseconds) {
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(engine::Duration::max()).count());
  return std::chrono::milliseconds(std::min(milliseconds, kLimit));
}

}  // namespace

void build_app(engine::App& app, const AppConfig& config) {
  app.insert_resource(engine::FixedTime::from_hz(60.0));
  app.world().resource_mut<engine::VirtualTime>()->max_delta = max_frame_delta(config.max_delta_ms);
  app.insert_resource(ClientId{config.client_id});
  app.init_resource<ClientState>();
  app.init_resource<CursorLocked>();
  app.insert_resource(config.settings);
  app.init_resource<PauseMenuState>();
  app.init_resource<PendingEffectStops>();
}

}  // namespace client
