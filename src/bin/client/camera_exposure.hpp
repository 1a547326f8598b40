#pragma once
// How the settings' exposure mode sets the main camera's auto exposure, at game set-up and
// whenever the mode changes during the game.

#include <optional>

#include "engine/ecs/world.hpp"
#include "engine/render/exposure.hpp"
#include "src/bin/client/state.hpp"

namespace client {

// The auto exposure of a mode; nothing for `Off` (the camera's own exposure alone).
std::optional<engine::render::AutoExposure> auto_exposure_for(ExposureMode mode);

// Every frame in the game: gives the main camera the auto exposure of the current mode, or takes
// it away, when the camera's differs.
void update_auto_exposure_on_settings_change(engine::World& world);

}  // namespace client
