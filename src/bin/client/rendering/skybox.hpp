#pragma once
// The sky of the 3D cameras: the world geometry names an HDRI file in the asset cache's "hdri"
// folder; once it has loaded as a cube map it becomes the cameras' sky. Equirectangular files
// (".hdr", ".exr", or 2:1 images) and any other flat image are refused with a warning, and the
// scene keeps only its lights.

#include <optional>
#include <string>

#include "engine/ecs/world.hpp"
#include "engine/render/image.hpp"

namespace client::rendering {

// Resource, present while a world has named an HDRI.
struct HdriState {
  std::optional<std::string> hdri_name;
  std::optional<engine::render::ImageHandle> handle;
  // Dealt with: applied, refused or failed; nothing more is done.
  bool applied = false;
  // A missing file is warned about once, then looked for again every few seconds.
  bool missing_warned = false;
  double next_check = 0.0;  // game-clock seconds
};

// On a camera that got the sky.
struct HasEnvironmentMap {};

// Longest name and largest file accepted for the sky.
inline constexpr std::size_t kMaxHdriNameBytes = 255;
inline constexpr std::uintmax_t kMaxHdriFileBytes = 256u << 20;
// Seconds between looks for a missing file.
inline constexpr double kHdriRecheckSeconds = 5.0;

// The state the world geometry's HDRI name starts.
HdriState hdri_state_for(std::string hdri_name);

// Every frame in the game: finds the named file and starts loading it.
void load_hdri(engine::World& world);
// Every frame in the game: once loaded, checks the image and gives it as sky to the cameras.
void apply_skybox(engine::World& world);
// Leaving the game: takes the sky off the cameras and forgets the state.
void cleanup_skybox(engine::World& world);

}  // namespace client::rendering
