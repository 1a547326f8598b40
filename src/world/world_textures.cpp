/*
 * Chooses the images of a static piece and requests them from the asset server. A PBR set is
 * checked on disk before any request, so a missing map can be left out of the material; a plain
 * texture has only its name checked. PBR images get their sampler settings on loading. When the
 * setting changes later, the loaded ones are found through `PbrTextureImages` and their sampler is
 * replaced.
 */
#include "src/world/world_textures.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"

namespace quarvel::world {

namespace {

namespace fs = std::filesystem;
constexpr std::string_view kLog = "quarvel::world";

// Whether a file exists; any error counts as missing.
bool file_exists(const fs::path& path) {
  // This overload returns false on failure instead of throwing, so an unreadable folder does not
  // interrupt the building of the world.
  std::error_code error;
  return fs::exists(path, error);
}

// `file` below the cache folder, or nothing when its name would leave it.
std::optional<fs::path> in_cache(const fs::path& folder, std::string_view file) {
  return app_dirs::normalize_path(folder, file);
}

// The albedo decides about the whole set: without it the normal and metallic-roughness maps are
// not even looked for. When it exists, either of the others may be missing and is simply left out.
// A set named "brick" needs "brick_albedo.png".
PieceTextures pbr_set(const protocol::StaticGeometryDef& piece, const protocol::PbrMaterialRef& set,
                      const engine::assets::AssetServer& server, std::uint16_t anisotropy) {
  engine::log::info(kLog, "loading pbr textures for {}", piece.name);
  auto folder = server.sources().root("cache");
  std::optional<fs::path> albedo;
  // `albedo` stays empty when the set has no name, there is no cache folder, the name is refused
  // or the file is missing. All four end in the same return below.
  if (set.name && folder) {
    albedo = in_cache(*folder, *set.name + "_albedo.png");
    if (!albedo) {
      engine::log::warn(kLog, "Refusing texture set {:?} of {}: the name leaves the asset cache",
                        *set.name, piece.name);
    } else if (!file_exists(*albedo)) {
      engine::log::warn(kLog, "{} albedo was not found lil bro", *set.name);
      albedo.reset();
    }
  }
  if (!albedo) {
    engine::log::warn(kLog, "pbr texture for {} not found", piece.name);
    // With nothing filled in, the material falls back to the piece's own colour and numbers, at a
    // UV scale of 1.
    return {};
  }
  // A present albedo implies that both the name and the folder are present, so they can be
  // dereferenced from here on.
  const std::string& name = *set.name;
  PieceTextures textures;
  textures.base = load_pbr_texture(name, server, anisotropy, "albedo", true);
  // Normals are data: read as sRGB, a stored 0.5 would become about 0.21 and tilt a flat surface.
  if (auto normal = in_cache(*folder, name + "_normal.png"); normal && file_exists(*normal)) {
    textures.normal = load_pbr_texture(name, server, anisotropy, "normal", false);
  }
  if (auto mr = in_cache(*folder, name + "_metallic_roughness.png"); mr && file_exists(*mr)) {
    textures.metallic_roughness =
        load_pbr_texture(name, server, anisotropy, "metallic_roughness", false);
  }
  textures.uv_scale = set.uv_scale;
  engine::log::info(kLog, "loaded pbr textures for {}", piece.name);
  return textures;
}

}  // namespace

void WorldTextureSettings::apply(engine::render::Image& image) const {
  using engine::render::AddressMode;
  using engine::render::FilterMode;
  image.format =
      srgb ? engine::render::ImageFormat::Rgba8Srgb : engine::render::ImageFormat::Rgba8Unorm;
  // A UV scale above 1 gives coordinates beyond 1; without repeating, the image would not tile.
  image.sampler.address_u = AddressMode::Repeat;
  image.sampler.address_v = AddressMode::Repeat;
  image.sampler.mag_filter = FilterMode::Linear;
  image.sampler.min_filter = FilterMode::Linear;
  image.sampler.mipmap_filter = FilterMode::Linear;
  image.sampler.anisotropy = anisotropy;
}

// 0 and 1 both give 1, and 16 stays 16; no upper limit is applied here.
WorldTextureSettings world_texture_sampler(bool srgb, std::uint16_t anisotropy) {
  // A hand-edited settings file can hold 0, which no sampler takes: it means "off".
  return {srgb, std::max<std::uint16_t>(anisotropy, 1)};
}

engine::render::ImageHandle load_pbr_texture(std::string_view set,
                                             const engine::assets::AssetServer& server,
                                             std::uint16_t anisotropy, std::string_view suffix,
                                             bool srgb) {
  WorldTextureSettings settings = world_texture_sampler(srgb, anisotropy);
  // The settings are captured by value because the callback can run after this function has
  // returned.
  return server.load_with_settings<engine::render::Image>(
      fmt::format("cache://{}_{}.png", set, suffix),
      [settings](engine::render::Image& image) { settings.apply(image); });
}

PieceTextures resolve_textures(const protocol::StaticGeometryDef& piece,
                               const engine::assets::AssetServer& server,
                               std::uint16_t anisotropy) {
  if (piece.pbr_material) return pbr_set(piece, *piece.pbr_material, server, anisotropy);
  if (!piece.texture) return {};
  // Only whether the name stays inside counts; the resulting path is dropped and the disk is not
  // asked, so a missing file goes unnoticed here.
  if (!in_cache("cache", *piece.texture)) {
    engine::log::warn(kLog, "Refusing texture {:?} of {}: the name leaves the asset cache",
                      *piece.texture, piece.name);
    return {};
  }
  PieceTextures textures;
  // Loaded without `WorldTextureSettings`, so repeating and the anisotropy clamp are not set for
  // it.
  textures.base = server.load<engine::render::Image>("cache://" + *piece.texture);
  return textures;
}

void set_world_texture_anisotropy(engine::World& world, std::uint16_t anisotropy) {
  auto images = world.get_resource_mut<engine::render::Assets<engine::render::Image>>();
  if (!images) return;
  // Borrows the rule that 0 counts as 1; the sRGB argument has no effect on the field read here.
  const std::uint16_t clamp = world_texture_sampler(true, anisotropy).anisotropy;
  // Only the sampler changes: nothing keyed on the collection's edits has to be redone.
  auto& store = images.bypass_change_detection();
  for (auto [set] : world.query<const PbrTextureImages>()) {
    for (auto id : set.images) {
      const engine::render::Image* image = store.get(id);
      // Several pieces may share an image: the first visit changes it and later ones find the
      // clamp already equal.
      if (!image || image->sampler.anisotropy == clamp) continue;
      // Starts from the present sampler, so addressing and filters survive the change.
      engine::render::ImageSampler sampler = image->sampler;
      sampler.anisotropy = clamp;
      engine::render::set_image_sampler(store, id, sampler);
    }
  }
}

}  // namespace quarvel::world
