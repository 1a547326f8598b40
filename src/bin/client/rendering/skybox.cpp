/*
 * Takes the sky from a file name to the cameras in two steps that are polled every frame and share
 * HdriState. The first waits for the named file to appear in the cache, vets its name, type and
 * size, and stores an image handle. The second waits for that handle to load, checks that it is a
 * cube map and puts it on the cameras. Setting `applied` ends both steps, whether the sky was used
 * or refused, and cleanup removes the state so that another world can start afresh.
 */
#include "src/bin/client/rendering/skybox.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/app/time.hpp"
#include "engine/assets/asset_server.hpp"
#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/skybox.hpp"

namespace client::rendering {
namespace {

constexpr std::string_view kLog = "client::rendering::skybox";

using engine::render::Image;
using engine::render::ImageDimension;

// A name from the server that names one file directly in the hdri folder, and nothing else.
bool plain_file_name(std::string_view name) {
  // The name is joined to a folder path later, so an empty name, "." or ".." would point at a
  // folder instead of a file.
  if (name.empty() || name.size() > kMaxHdriNameBytes || name == "." || name == "..") return false;
  for (char c : name) {
    // Separators would allow a path such as "../x" to leave the folder, a zero byte would cut the
    // name short in system calls, and a colon can mark a drive on Windows.
    if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
  }
  return true;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string_view dimension_name(ImageDimension dimension) {
  switch (dimension) {
    case ImageDimension::D2:
      return "D2";
    case ImageDimension::Cube:
      return "Cube";
    case ImageDimension::D3:
      return "D3";
  }
  // Reached only by a value outside the enum; the switch has no default, so compilers can warn
  // about a newly added case.
  return "D2";
}

std::string_view format_name(engine::render::ImageFormat format) {
  using engine::render::ImageFormat;
  switch (format) {
    case ImageFormat::Rgba8Srgb:
      return "Rgba8UnormSrgb";
    case ImageFormat::Rgba8Unorm:
      return "Rgba8Unorm";
    case ImageFormat::R8Unorm:
      return "R8Unorm";
    case ImageFormat::Rgba16Float:
      return "Rgba16Float";
    case ImageFormat::Rg11b10Float:
      return "Rg11b10Ufloat";
    case ImageFormat::Rgb9e5Float:
      return "Rgb9e5Ufloat";
  }
  return "unknown";
}

// Ends the state: nothing more is looked at.
void settle(engine::World& world) {
  // Keeps the name and handle in place; only the flag changes.
  world.resource_mut<HdriState>()->applied = true;
}

}  // namespace

HdriState hdri_state_for(std::string hdri_name) {
  return HdriState{std::move(hdri_name), std::nullopt, false};
}

void load_hdri(engine::World& world) {
  const HdriState* state = world.get_resource<HdriState>();
  // A state with a handle is already loading and belongs to apply_skybox from then on.
  if (!state || !state->hdri_name || state->handle || state->applied) return;
  // Copied, because the state it comes from is replaced further down.
  const std::string name = *state->hdri_name;
  const auto* server = world.get_resource<engine::assets::AssetServer>();
  const std::optional<std::filesystem::path> cache =
      server ? server->sources().root("cache") : std::nullopt;
  // Without an asset server or cache folder nothing is settled, so the next frame tries again.
  if (!cache) return;
  if (!plain_file_name(name)) {
    engine::log::warn(kLog, "HDRI '{}' refused: not a plain file name in the hdri folder", name);
    settle(world);
    return;
  }
  const double now = world.resource<engine::Time>().elapsed_seconds();
  // Keeps a missing file from costing a disk access every frame. A miss at 12.0 s sets the next
  // look to 17.0 s.
  if (now < state->next_check) return;
  const std::filesystem::path path = *cache / "hdri" / name;
  std::error_code error;
  // One call tests that the file exists and gets its size for the limit below. The error code form
  // reports a missing file without throwing.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    auto mutable_state = world.resource_mut<HdriState>();
    if (!mutable_state->missing_warned)
      engine::log::warn(kLog, "HDRI file not found: {}", path.string());
    mutable_state->missing_warned = true;
    mutable_state->next_check = now + kHdriRecheckSeconds;
    return;
  }
  // Decided by the ending alone, before any loading. The test is case-sensitive, so "SKY.HDR"
  // passes here and is judged later by its load result.
  if (ends_with(name, ".hdr") || ends_with(name, ".exr")) {
    engine::log::warn(kLog,
                      "Skipping HDRI '{}': equirectangular format not supported for skybox. "
                      "Convert to KTX2 cubemap format for skybox support. Scene will use "
                      "directional sun light instead.",
                      name);
    world.insert_resource(HdriState{name, std::nullopt, true});
    return;
  }
  // Checked before the load is asked for, so an oversized file is never read into memory. The
  // limit is 268,435,456 bytes, and a file of exactly that size is accepted.
  if (size > kMaxHdriFileBytes) {
    engine::log::warn(kLog, "HDRI '{}' refused: {} bytes are more than the {} allowed", name, size,
                      kMaxHdriFileBytes);
    settle(world);
    return;
  }
  const std::string asset_path = "cache://hdri/" + name;
  engine::log::info(kLog, "Loading HDRI skybox from: {}", asset_path);
  // Storing the handle stops this function on later frames and lets apply_skybox begin. The
  // missing-file fields return to their defaults.
  world.insert_resource(HdriState{name, server->load<Image>(asset_path), false});
}

void apply_skybox(engine::World& world) {
  const HdriState* state = world.get_resource<HdriState>();
  if (!state || state->applied || !state->handle) return;
  const auto& server = world.resource<engine::assets::AssetServer>();
  // Handle and name are copied out, so the rest of the function does not depend on the state
  // resource staying as it is.
  const engine::render::ImageHandle handle = *state->handle;
  const std::string name = state->hdri_name.value_or("unknown");
  switch (server.load_state(handle)) {
    case engine::assets::LoadState::Failed:
      engine::log::warn(kLog, "Failed to load HDRI: {}",
                        server.load_error(handle.untyped()).value_or("unknown error"));
      // A failed load is final: the file is not tried again while this state lasts.
      settle(world);
      return;
    case engine::assets::LoadState::Loaded:
      break;
    // Still on its way; the next frame asks again.
    default:
      return;
  }
  if (const Image* image = world.resource<engine::render::Assets<Image>>().get(handle)) {
    engine::log::info(kLog, "HDRI image dimensions: {}x{}", image->width, image->height);
    engine::log::info(kLog, "HDRI texture descriptor: {}x{}, {} layers, {}", image->width,
                      image->height, image->layer_count(), format_name(image->format));
    engine::log::info(kLog, "HDRI texture view descriptor: {}", dimension_name(image->dimension));
    if (image->dimension == ImageDimension::Cube) {
      engine::log::info(kLog, "HDRI is a proper cubemap texture!");
    } else {
      engine::log::warn(kLog, "HDRI texture view dimension is {}, expected Cube or CubeArray",
                        dimension_name(image->dimension));
    }
    // Tested before the cube check to give the more helpful warning. A 4096x2048 panorama is
    // caught here, while cube faces are square and never match.
    if (image->width == 2 * image->height) {
      engine::log::warn(kLog,
                        "HDRI '{}' appears to be equirectangular ({}x{}), not a cubemap. Skipping "
                        "skybox. Convert to proper cubemap format.",
                        name, image->width, image->height);
      settle(world);
      return;
    }
    // A flat image would have to be sampled as a cube: it never becomes a sky.
    if (image->dimension != ImageDimension::Cube) {
      engine::log::warn(kLog, "HDRI '{}' is not a cube map; the scene keeps only its lights", name);
      settle(world);
      return;
    }
  }
  engine::log::info(kLog,
                    "HDRI loaded successfully, applying skybox and environment map light to "
                    "cameras");
  // The cameras are gathered first, so that no component is added while the query is being walked.
  std::vector<engine::Entity> cameras;
  for (auto [entity] : world.query<engine::Entity, engine::With<engine::render::Camera3d>,
                                   engine::Without<HasEnvironmentMap>>())
    cameras.push_back(entity);
  engine::log::info(kLog, "Found {} cameras without environment map", cameras.size());
  for (engine::Entity camera : cameras) {
    engine::log::info(kLog, "Inserting skybox and environment map light on camera {}", camera);
    // The marker goes on together with the sky; it keeps the camera out of the query above and
    // lets cleanup find it again.
    world.commands()
        .entity(camera)
        .insert(engine::render::Skybox{handle, 1000.0f})
        .insert(HasEnvironmentMap{});
    engine::log::info(kLog, "Applied skybox and environment map light to camera {}", camera);
  }
  // Settled even when no camera was found, so the cameras are searched once per state.
  settle(world);
}

// Only marked cameras are touched, so a sky set by other code on an unmarked camera stays.
void cleanup_skybox(engine::World& world) {
  std::vector<engine::Entity> cameras;
  for (auto [entity] : world.query<engine::Entity, engine::With<HasEnvironmentMap>>())
    cameras.push_back(entity);
  for (engine::Entity camera : cameras) {
    world.commands()
        .entity(camera)
        .remove<engine::render::Skybox>()
        .remove<engine::render::GeneratedEnvironmentMapLight>()
        .remove<HasEnvironmentMap>();
  }
  // Also drops the image handle held by the state.
  world.remove_resource<HdriState>();
}

}  // namespace client::rendering
