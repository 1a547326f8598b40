#pragma once
// The server's dynamic world objects as entities: the components every part of the client finds
// them by, and the spawner that builds one from its server record.

#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/world.hpp"
#include "engine/physics/collider.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/protocol/asset_records.hpp"
#include "src/protocol/world_object_records.hpp"

namespace client::net {

// On every world-object entity; its id and kind are its `WorldObjectId` and `WorldObjectType`.
struct ServerWorldObject {};

// The object's bounds in its own unscaled frame.
struct WorldObjectAABB {
  glm::vec3 min{-0.5f};
  glm::vec3 max{0.5f};
};

// A grey cube standing in for a custom model that is not in the cache yet.
struct PlaceholderObject {
  quarvel::protocol::AssetId asset_id;
};

// A poster's image URL; `image_requested` once the poster systems have dealt with it.
struct PosterObject {
  std::string url;
  bool image_requested = false;
};

// The collider description from a custom model's metadata.
struct WorldObjectCollider {
  quarvel::protocol::ColliderData data;
};

// Where a spawn puts its meshes and materials, and what loads the models.
struct WorldObjectAssets {
  engine::render::Assets<engine::render::Mesh>& meshes;
  engine::render::Assets<engine::render::StandardMaterial>& materials;
  // One material for every dynamic box, made by the first box spawned.
  std::optional<engine::render::StandardMaterialHandle>& dynamic_box_material;
  const engine::assets::AssetServer* server;
  // The server's models and their collider data; without it custom objects stay placeholders.
  systems::ClientAssetManager* manager = nullptr;
};

// What a custom model's metadata makes of its object: the bounds, the collider (built from a
// compound description, else one box filling the bounds) and the description itself.
struct CustomModelShape {
  WorldObjectAABB bounds;
  engine::physics::Collider collider;
  std::optional<quarvel::protocol::ColliderData> data;
};
CustomModelShape custom_model_shape(const quarvel::protocol::ColliderData* data);

// "CustomAsset WorldObjectId(n) (AssetId(m))", the name of an object showing its model.
std::string custom_asset_name(quarvel::protocol::WorldObjectId object,
                              quarvel::protocol::AssetId asset);

// Queues the object's entity and records it in `state.world_objects` at once (replacing an
// entry for the same id).
void spawn_world_object(engine::Commands& commands, ClientState& state, WorldObjectAssets assets,
                        const quarvel::protocol::WorldObjectState& object);

}  // namespace client::net
