/*
 * Casts a ray from the main camera, finds what it hits and writes the entity, name, distance and
 * texture labels into the LookingAtInfo resource. From the hit entity one search climbs the
 * parents for a world object's name and another goes down the children for a material; both
 * results feed describe_texture_source. Labels are kept between runs and rebuilt for a slot when
 * its texture or the model name changes, so the last model name is remembered in world-local
 * storage. When the overlay is off or the ray hits nothing, the record is emptied.
 */
#include "src/bin/client/systems/looking_at.hpp"

#include <array>

#include <glm/geometric.hpp>

#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/name.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/components.hpp"
#include "engine/render/material.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/systems/debug_overlay.hpp"
#include "src/bin/client/systems/debug_state.hpp"
#include "src/protocol/player_records.hpp"

namespace client::systems {
namespace {

constexpr float kMaxDistance = 100.0f;
// Counts the hit entity itself, so at most 19 parents are tried; the bound also ends the walk if
// parent links ever form a loop.
constexpr int kParentSteps = 20;
// Size of a fixed array, so the queue needs no heap memory. The hit entity takes the first place,
// which leaves 63 for entities below it.
constexpr std::size_t kSearchedBelow = 64;

// Returns a reference into the material, valid only as long as the material itself stays where it
// is.
const std::optional<engine::render::ImageHandle>& material_texture(
    const engine::render::StandardMaterial& material, TextureSlot slot) {
  switch (slot) {
    case TextureSlot::Albedo:
      return material.base_color_texture;
    case TextureSlot::Normal:
      return material.normal_map_texture;
    case TextureSlot::MetallicRoughness:
      return material.metallic_roughness_texture;
    case TextureSlot::Emissive:
      return material.emissive_texture;
    case TextureSlot::Occlusion:
      break;
  }
  return material.occlusion_texture;
}

// The name of the world object the hit belongs to: the hit entity or one of its parents, within
// 20 entities.
std::optional<std::string_view> model_name_of(const engine::World& world, engine::Entity hit) {
  std::optional<engine::Entity> at = hit;
  for (int step = 0; step < kParentSteps && at; ++step) {
    const auto* name = world.get<engine::Name>(*at);
    // Both the name and the marker are needed: a named mesh without the marker is passed over and
    // the walk goes on to its parent. The view points into the Name component, so it must not
    // outlive it.
    if (name && world.has<net::ServerWorldObject>(*at)) return name->value;
    const auto* parent = world.get<engine::ChildOf>(*at);
    at = parent ? std::optional(parent->parent) : std::nullopt;
  }
  return std::nullopt;
}

// The material of the hit entity, or, when it has none (a world object's collider, whose meshes
// are its children), of the nearest entity below it that has one, within 64 entities.
const engine::render::StandardMaterial* material_of(
    const engine::World& world, engine::Entity hit,
    const engine::render::Assets<engine::render::StandardMaterial>& materials) {
  // An entity with a material component of its own settles the matter here, even if the lookup
  // gives null; its children are not tried.
  if (const auto* own = world.get<engine::render::MeshMaterial3d>(hit))
    return materials.get(own->handle.id());
  std::array<engine::Entity, kSearchedBelow> queue;  // breadth first: the nearest mesh wins
  std::size_t queued = 0;
  queue[queued++] = hit;
  // The queue grows while it is read. If the hit has children A and B, and A has a child C, the
  // order is hit, A, B, C, so a material on B wins over one on C.
  for (std::size_t next = 0; next < queued; ++next) {
    if (const auto* mesh = world.get<engine::render::MeshMaterial3d>(queue[next]))
      if (const auto* material = materials.get(mesh->handle.id())) return material;
    if (const auto* children = world.get<engine::Children>(queue[next]))
      for (engine::Entity child : *children)
        if (queued < queue.size()) queue[queued++] = child;
  }
  return nullptr;
}

// The room of the last entity name, kept while nothing is looked at: looking from the sky back
// at an object allocates nothing.
struct SpareName {
  std::string text;
};

// Saves the name's buffer before the record is overwritten, since the assignment would otherwise
// free it.
void reset(LookingAtInfo& info, SpareName& spare) {
  if (info.entity_name) spare.text = std::move(*info.entity_name);
  info = LookingAtInfo{};
}

// Labels and textures are emptied in pairs: with no texture remembered, the next run cannot take a
// slot for unchanged and builds its label anew.
void clear_textures(LookingAtInfo& info) {
  for (TextureSlot slot : kTextureSlots) {
    info.label(slot).reset();
    info.texture(slot).reset();
  }
}

}  // namespace

std::optional<std::string>& LookingAtInfo::label(TextureSlot slot) {
  // Occlusion leaves the switch for the return at the end, so every path returns a field and a
  // reference is never missing.
  switch (slot) {
    case TextureSlot::Albedo:
      return albedo;
    case TextureSlot::Normal:
      return normal;
    case TextureSlot::MetallicRoughness:
      return metallic_roughness;
    case TextureSlot::Emissive:
      return emissive;
    case TextureSlot::Occlusion:
      break;
  }
  return occlusion;
}

std::optional<engine::render::ImageHandle>& LookingAtInfo::texture(TextureSlot slot) {
  switch (slot) {
    case TextureSlot::Albedo:
      return albedo_texture;
    case TextureSlot::Normal:
      return normal_texture;
    case TextureSlot::MetallicRoughness:
      return metallic_roughness_texture;
    case TextureSlot::Emissive:
      return emissive_texture;
    case TextureSlot::Occlusion:
      break;
  }
  return occlusion_texture;
}

const std::optional<engine::render::ImageHandle>& LookingAtInfo::texture(TextureSlot slot) const {
  // Reuses the switch of the other overload. That one only picks a field and writes nothing, and
  // the result becomes const again on return.
  return const_cast<LookingAtInfo&>(*this).texture(slot);
}

std::string_view slot_name(TextureSlot slot) {
  switch (slot) {
    case TextureSlot::Albedo:
      return "albedo";
    case TextureSlot::Normal:
      return "normal";
    case TextureSlot::MetallicRoughness:
      return "metallic/roughness";
    case TextureSlot::Emissive:
      return "emissive";
    case TextureSlot::Occlusion:
      break;
  }
  return "occlusion";
}

// A texture without a path gets a bracketed label: for the slot "normal" it is "[embedded normal]"
// with no model name and "[normal in custom model]" when the name contains "CustomAsset".
std::string describe_texture_source(const engine::assets::AssetServer& server,
                                    std::optional<std::string_view> model_name,
                                    const engine::render::ImageHandle& texture,
                                    std::string_view slot) {
  const std::optional<std::string> path = server.path_of(texture.untyped());
  if (!path) {
    if (!model_name) return "[embedded " + std::string(slot) + "]";
    std::string_view model = "model";
    if (model_name->starts_with("Fritzbox")) {
      model = "fritzbox.glb";
    } else if (model_name->find("CustomAsset") != std::string_view::npos) {
      model = "custom model";
    }
    return "[" + std::string(slot) + " in " + std::string(model) + "]";
  }
  // Splits at the last '#': "models/car.glb#Texture0" becomes "car.glb (Texture0)". A path without
  // '#' is returned whole, folders included.
  const std::size_t hash = path->rfind('#');
  if (hash == std::string::npos) return *path;
  const std::string_view file(path->data(), hash);
  const std::size_t slash = file.rfind('/');
  const std::string_view file_name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  return std::string(file_name) + " (" + path->substr(hash + 1) + ")";
}

void update_looking_at_info(engine::World& world) {
  auto info_mut = world.resource_mut<LookingAtInfo>();
  SpareName& spare = world.local<SpareName>();
  if (!world.resource<DebugState>().show_overlay) {
    // Looks before writing, so an already empty record is not written again each frame while the
    // overlay is off.
    if (info_mut.read().entity || info_mut.read().distance) reset(*info_mut, spare);
    return;
  }
  auto camera = world.query<const engine::GlobalTransform, engine::With<MainCamera>>().single();
  if (!camera) return;
  const auto* physics = world.get_resource<engine::physics::PhysicsWorld>();
  if (!physics) return;
  const glm::mat4& matrix = std::get<0>(*camera).matrix;
  engine::physics::QueryFilter filter;
  // The ray starts at the camera, so the player's own collider could otherwise be the first thing
  // hit.
  if (auto local = world.query<engine::Entity, engine::With<quarvel::protocol::LocalPlayer>>()
                       .single())
    filter.exclude(std::get<0>(*local));
  // The fourth column of the camera's matrix is its position in the world.
  const auto hit = physics->cast_ray(glm::vec3(matrix[3]), camera_angles(matrix).forward,
                                     kMaxDistance, true, filter);
  LookingAtInfo& info = *info_mut;
  if (!hit) {
    reset(info, spare);
    return;
  }
  info.entity = hit->entity;
  info.distance = hit->distance;
  if (const auto* name = world.get<engine::Name>(hit->entity)) {
    // Takes the spare buffer back only when no name is held. Its old content does not matter,
    // because the assign below replaces it.
    if (!info.entity_name) info.entity_name.emplace(std::move(spare.text));
    info.entity_name->assign(name->value);
  } else if (info.entity_name) {
    // The hit entity has no name: the old one must go, but its buffer is kept for the next named
    // entity.
    spare.text = std::move(*info.entity_name);
    info.entity_name.reset();
  }

  const auto* materials =
      world.get_resource<engine::render::Assets<engine::render::StandardMaterial>>();
  const engine::render::StandardMaterial* material =
      materials ? material_of(world, hit->entity, *materials) : nullptr;
  const auto* server = world.get_resource<engine::assets::AssetServer>();
  if (!material || !server) {
    clear_textures(info);
    return;
  }
  // A label depends on the texture and the model's name alone: it is worked out again only when
  // either changes, so looking at one thing costs nothing after the first frame.
  const std::optional<std::string_view> model_name = model_name_of(world, hit->entity);
  auto& last_model = world.local<std::optional<std::string>>();
  // Equal when both are absent or both hold the same text; the optional is dereferenced only once
  // both are known to be present.
  const bool same_model = last_model.has_value() == model_name.has_value() &&
                          (!model_name || *last_model == *model_name);
  if (!same_model) last_model = model_name ? std::optional<std::string>(*model_name) : std::nullopt;
  for (TextureSlot slot : kTextureSlots) {
    const auto& texture = material_texture(*material, slot);
    auto& shown = info.texture(slot);
    if (!texture) {
      info.label(slot).reset();
      shown.reset();
      continue;
    }
    // Skips only if model, texture and label all still hold. The model matters because a texture
    // without a path is labelled by it.
    if (same_model && shown && *shown == *texture && info.label(slot)) continue;
    info.label(slot) = describe_texture_source(*server, model_name, *texture, slot_name(slot));
    shown = *texture;
  }
}

}  // namespace client::systems
