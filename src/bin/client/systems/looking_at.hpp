#pragma once
// What the camera looks at while the debug overlay is on: a ray of up to 100 m from the camera
// (past the local player) names the entity it hits, how far away it is, and for each of five
// texture slots of its material (for a model, of its nearest mesh) where the texture came from,
// with the texture itself.

#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/image.hpp"

namespace client::systems {

enum class TextureSlot : std::uint8_t { Albedo, Normal, MetallicRoughness, Emissive, Occlusion };
inline constexpr TextureSlot kTextureSlots[] = {TextureSlot::Albedo, TextureSlot::Normal,
                                                TextureSlot::MetallicRoughness,
                                                TextureSlot::Emissive, TextureSlot::Occlusion};

// Every field empty: nothing is looked at.
struct LookingAtInfo {
  std::optional<engine::Entity> entity;
  std::optional<std::string> entity_name;
  std::optional<float> distance;
  std::optional<std::string> albedo;
  std::optional<std::string> normal;
  std::optional<std::string> metallic_roughness;
  std::optional<std::string> emissive;
  std::optional<std::string> occlusion;
  std::optional<engine::render::ImageHandle> albedo_texture;
  std::optional<engine::render::ImageHandle> normal_texture;
  std::optional<engine::render::ImageHandle> metallic_roughness_texture;
  std::optional<engine::render::ImageHandle> emissive_texture;
  std::optional<engine::render::ImageHandle> occlusion_texture;

  std::optional<std::string>& label(TextureSlot slot);
  const std::optional<engine::render::ImageHandle>& texture(TextureSlot slot) const;
  std::optional<engine::render::ImageHandle>& texture(TextureSlot slot);
};

// The slot's name in texture labels ("albedo", "metallic/roughness", ...).
std::string_view slot_name(TextureSlot slot);

// Where a texture came from: its file (and the texture's label inside it), or, for a texture
// made at run time, the slot and the kind of model it belongs to.
std::string describe_texture_source(const engine::assets::AssetServer& server,
                                    std::optional<std::string_view> model_name,
                                    const engine::render::ImageHandle& texture,
                                    std::string_view slot);

void update_looking_at_info(engine::World& world);

}  // namespace client::systems
