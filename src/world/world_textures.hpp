#pragma once
// The textures of static pieces: a plain base-colour texture, or a PBR set of up to three PNG
// files named after the set, all from the asset cache. Names come from the server, so each is
// checked to stay inside the cache before any file is looked at.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/image.hpp"
#include "src/protocol/world_geometry_records.hpp"

namespace quarvel::world {

// On a static piece textured by a PBR set: the set's images, whose sampler follows the
// anisotropy setting.
struct PbrTextureImages {
  std::vector<engine::render::AssetId<engine::render::Image>> images;
};

// The settings of every texture of a PBR set: sRGB for colour and linear for data, repeating,
// linear filtering, the anisotropy clamp the user chose (0 counts as 1: no anisotropy).
struct WorldTextureSettings {
  bool srgb = true;
  std::uint16_t anisotropy = 1;
  void apply(engine::render::Image& image) const;
};
WorldTextureSettings world_texture_sampler(bool srgb, std::uint16_t anisotropy);

// The image "cache://" + set + "_" + suffix + ".png" with the world's texture settings; it
// arrives in a later frame.
engine::render::ImageHandle load_pbr_texture(std::string_view set,
                                             const engine::assets::AssetServer& server,
                                             std::uint16_t anisotropy, std::string_view suffix,
                                             bool srgb);

// What a piece's material shows.
struct PieceTextures {
  std::optional<engine::render::ImageHandle> base;
  std::optional<engine::render::ImageHandle> normal;
  std::optional<engine::render::ImageHandle> metallic_roughness;
  float uv_scale = 1.0f;
};

// The textures of `piece`: its PBR set when it names one (and nothing else, even when the set
// cannot be found), else its plain texture. The files of a set are looked for in the "cache"
// source's folder at once.
PieceTextures resolve_textures(const protocol::StaticGeometryDef& piece,
                               const engine::assets::AssetServer& server, std::uint16_t anisotropy);

// Gives the loaded images of every PBR set in the world the anisotropy clamp `anisotropy` (0
// counts as 1), changing their sampler alone; an image still loading is left as it comes.
void set_world_texture_anisotropy(engine::World& world, std::uint16_t anisotropy);

}  // namespace quarvel::world
