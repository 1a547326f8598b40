/*
 * Translates the settings' exposure mode into an AutoExposure component and keeps the main camera
 * in step with it. The update compares instead of waiting for a change event, so it also corrects
 * a camera that was spawned after the mode was chosen.
 */
#include "src/bin/client/camera_exposure.hpp"

#include <vector>

#include "engine/log/log.hpp"
#include "src/bin/client/components.hpp"

namespace client {
namespace {

constexpr std::string_view kLog = "client";

}  // namespace

std::optional<engine::render::AutoExposure> auto_exposure_for(ExposureMode mode) {
  // Ranges in EV, histogram filter fractions, brighten and darken speeds in EV per second,
  // exponential transition distance in EV.
  switch (mode) {
    case ExposureMode::Normal:
      return engine::render::AutoExposure{-4.0f, 4.0f, 0.15f, 0.85f, 0.8f, 0.5f, 2.0f};
    case ExposureMode::Bodycam:
      return engine::render::AutoExposure{-14.0f, 14.0f, 0.01f, 0.99f, 8.0f, 25.0f, 0.1f};
    case ExposureMode::SN9C201:
      return engine::render::AutoExposure{-8.0f, 8.0f, 0.05f, 0.95f, 0.6f, 0.6f, 0.8f};
    case ExposureMode::Off:
      return std::nullopt;
  }
  // A value that matches no case is treated like Off.
  return std::nullopt;
}

void update_auto_exposure_on_settings_change(engine::World& world) {
  const ExposureMode mode = world.resource<GameSettings>().exposure_mode;
  const std::optional<engine::render::AutoExposure> wanted = auto_exposure_for(mode);
  std::vector<engine::Entity> stale;
  for (auto [camera] : world.query<engine::Entity, engine::With<MainCamera>>()) {
    const auto* current = world.get<engine::render::AutoExposure>(camera);
    // With a mode wanted, a camera matches only if it has the component with equal values; with
    // Off it matches only if it has none. Cameras that match are left alone, so neither the
    // component nor the log is written every frame.
    const bool same = wanted ? current && *current == *wanted : !current;
    if (!same) stale.push_back(camera);
  }
  for (engine::Entity camera : stale) {
    if (wanted) {
      world.commands().entity(camera).insert(*wanted);
      engine::log::info(kLog, "Set auto-exposure to {} mode", variant_name(mode));
    } else {
      world.commands().entity(camera).remove<engine::render::AutoExposure>();
      engine::log::info(kLog, "Disabled auto-exposure");
    }
  }
}

}  // namespace client
