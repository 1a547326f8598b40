/*
 * Turns one server object record into an entity. The object's kind selects a collider, a look and
 * extra components, and each kind goes through the same base spawn for what they share. A custom
 * model first gets its bounds and collider from its metadata, then becomes either the loaded scene
 * or a placeholder cube. The spawn is queued while the id map is written directly, so for a moment
 * the map can name an entity whose components are not in the world yet.
 */
#include "src/bin/client/net/world_objects.hpp"

#include <fmt/format.h>

#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/render/components.hpp"
#include "engine/render/gltf_scene.hpp"
#include "engine/render/shapes.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/net/refusals.hpp"
#include "src/bin/client/rendering/fog_machine_fog.hpp"
#include "src/physics/build_collider.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/protocol/rotation.hpp"

namespace client::net {
namespace {

namespace protocol = quarvel::protocol;
using engine::render::Mesh3d;
using engine::render::MeshMaterial3d;
using engine::render::StandardMaterial;
using engine::render::Visibility;

constexpr std::string_view kLog = "client::net::client";
constexpr std::string_view kRouterModel = "cache://fritzbox.glb#Scene0";

// The colour is given in sRGB and converted by the colour type before the material stores it.
StandardMaterial material(float r, float g, float b, float roughness, float metallic) {
  StandardMaterial m;
  m.base_color = engine::ui::Color::srgb(r, g, b).vec4();
  m.perceptual_roughness = roughness;
  m.metallic = metallic;
  return m;
}

// The position was checked by the caller. An unusable rotation or scale is none (identity).
engine::Transform transform_of(const protocol::WorldObjectState& object) {
  engine::Transform transform;
  transform.translation = {object.position.x, object.position.y, object.position.z};
  transform.rotation =
      protocol::unit_rotation_or_identity(object.rotation, protocol::debug_text(object.id));
  // An unusable scale does not refuse the object: the transform keeps its default scale and the
  // spawn goes on.
  if (usable_scale(object.scale)) {
    transform.scale = glm::vec3(object.scale);
  } else {
    engine::log::limited::warn(kLog, "{} has an unusable scale {}; it is placed unscaled",
                               object.id, protocol::float_text(object.scale));
  }
  return transform;
}

using engine::physics::Collider;

// A box of `size` whose centre is `center`, as a compound of one part.
Collider box_at(glm::vec3 center, glm::vec3 size) {
  // A plain cuboid is centred on the entity's origin, so the offset is carried by the compound's
  // part. The cuboid takes half extents, hence the halved size: a size of 1 gives 0.5 on each side
  // of the centre. The result is dereferenced unchecked, which relies on a compound of one part
  // being accepted.
  return *Collider::compound({engine::physics::ColliderPart{
      center, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), Collider::cuboid(size * 0.5f)}});
}

// The components every kind shares, in one spawn: the server moves the object, so its body is
// kinematic.
engine::EntityCommands spawn_base(engine::Commands& commands, std::string name,
                                  const protocol::WorldObjectState& object, Collider collider) {
  // The default bounds are a cube from -0.5 to 0.5. Custom models insert their own bounds after
  // this spawn, the other kinds keep the default. The id and type are stored as components, so
  // systems can query them without the record.
  return commands.spawn(engine::Name{std::move(name)}, ServerWorldObject{}, WorldObjectAABB{},
                        object.id, object.object_type, transform_of(object), Visibility::Inherited,
                        engine::physics::RigidBody::Kinematic, std::move(collider));
}

engine::EntityCommands spawn_with_mesh(engine::Commands& commands, std::string name,
                                       const protocol::WorldObjectState& object, Collider collider,
                                       engine::render::MeshHandle mesh,
                                       engine::render::StandardMaterialHandle material) {
  auto entity = spawn_base(commands, std::move(name), object, std::move(collider));
  entity.insert(Mesh3d{mesh}).insert(MeshMaterial3d{material});
  return entity;
}

std::string placeholder_name(protocol::WorldObjectId object, protocol::AssetId asset) {
  return fmt::format("Placeholder {} ({})", protocol::debug_text(object),
                     protocol::debug_text(asset));
}

}  // namespace

CustomModelShape custom_model_shape(const protocol::ColliderData* data) {
  // Without metadata the default bounds serve: centre 0 and size 1, so the box has half extents of
  // 0.5. The description stays empty, which later keeps the spawner from adding a
  // WorldObjectCollider.
  if (!data) {
    const WorldObjectAABB bounds;
    return {bounds, box_at((bounds.min + bounds.max) * 0.5f, bounds.max - bounds.min), {}};
  }
  const auto [min, max] = systems::collider_bounds(*data);
  // Only a compound description shapes the collider; every other one gives its bounds. The
  // numbers come from the server, so the box is built by the checking builder too.
  const bool compound = std::holds_alternative<protocol::ColliderData::Compound>(data->value);
  const protocol::ColliderData box{
      protocol::ColliderData::Aabb{protocol::Aabb{{min.x, min.y, min.z}, {max.x, max.y, max.z}}}};
  // The bounds are returned for both forms of description, so they describe the object even where
  // a compound shapes the collider. The description is copied, so the result does not depend on
  // how long the metadata behind the pointer lives.
  return {WorldObjectAABB{min, max}, quarvel::physics::build_collider(compound ? *data : box),
          *data};
}

std::string custom_asset_name(protocol::WorldObjectId object, protocol::AssetId asset) {
  return fmt::format("CustomAsset {} ({})", protocol::debug_text(object),
                     protocol::debug_text(asset));
}

void spawn_world_object(engine::Commands& commands, ClientState& state, WorldObjectAssets assets,
                        const protocol::WorldObjectState& object) {
  const std::string id_text = protocol::debug_text(object.id);
  // The branches build different component sets but must all return the same type, so each returns
  // the entity's id. The last branch takes every kind not named before it and expects an asset_id
  // there.
  engine::Entity entity = std::visit(
      [&](const auto& kind) -> engine::Entity {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, protocol::WorldObjectType::Fritzbox>) {
          const WorldObjectAABB bounds;
          auto entity =
              spawn_base(commands, "Fritzbox " + id_text, object,
                         box_at((bounds.min + bounds.max) * 0.5f, bounds.max - bounds.min));
          // Without an asset server the object is still spawned with its body and collider, just
          // with no model to show.
          if (assets.server) {
            entity.insert(engine::render::SceneRoot{
                assets.server->load<engine::render::GltfScene>(kRouterModel)});
          }
          return entity.id();
        } else if constexpr (std::is_same_v<Kind, protocol::WorldObjectType::DynamicBox>) {
          // The assets struct is passed by value, but this optional is a reference to storage
          // outside the call. The handle made for the first box is therefore found again by later
          // spawns. The mesh below is added anew for each box.
          if (!assets.dynamic_box_material)
            assets.dynamic_box_material =
                assets.materials.add(material(0.8f, 0.3f, 0.3f, 0.4f, 0.0f));
          auto mesh = assets.meshes.add(engine::render::cuboid(glm::vec3(1.0f)));
          // The mesh takes full edge lengths and the collider half extents, so 1.0 and 0.5
          // describe the same cube. Change them together.
          return spawn_with_mesh(commands, "DynamicBox " + id_text, object,
                                 Collider::cuboid(glm::vec3(0.5f)), mesh,
                                 *assets.dynamic_box_material)
              .id();
        } else if constexpr (std::is_same_v<Kind, protocol::WorldObjectType::FogMachine>) {
          auto look = assets.materials.add(material(0.3f, 0.3f, 0.4f, 0.8f, 0.2f));
          auto mesh = assets.meshes.add(engine::render::cylinder(0.25f, 0.4f, 32));
          // The mesh cylinder is given its full height of 0.4, the collider half of it, 0.2. Both
          // have a radius of 0.25.
          return spawn_with_mesh(commands, "FogMachine " + id_text, object,
                                 Collider::cylinder(0.25f, 0.2f), mesh, look)
              .insert(rendering::fog_machine::FogMachineFog{})
              .id();
        } else if constexpr (std::is_same_v<Kind, protocol::WorldObjectType::Poster>) {
          StandardMaterial board = material(0.7f, 0.7f, 0.7f, 0.9f, 0.0f);
          // A rectangle is a single flat face, so culling is switched off and the material made
          // double-sided to show the poster from behind as well.
          board.double_sided = true;
          board.cull_mode.reset();
          auto look = assets.materials.add(board);
          auto mesh = assets.meshes.add(engine::render::rectangle({2.0f, 1.5f}));
          return spawn_with_mesh(commands, "Poster " + id_text, object,
                                 Collider::cuboid({1.0f, 0.75f, 0.01f}), mesh, look)
              .insert(PosterObject{kind.url, false})
              .id();
        } else {
          // Worked out before the model is looked up, since both outcomes below use the bounds.
          // With no manager or no metadata this is the default cube.
          CustomModelShape shape = custom_model_shape(
              assets.manager ? systems::find_asset_metadata(*assets.manager, kind.asset_id)
                             : nullptr);
          std::optional<systems::SceneHandle> scene;
          if (assets.manager && assets.server)
            scene = systems::load_cached_asset(*assets.manager, kind.asset_id, *assets.server);
          // An empty scene covers three cases alike: no manager, no asset server, or a model that
          // can't be loaded from the cache yet. All of them lead to the placeholder.
          if (scene) {
            auto entity = spawn_base(commands, custom_asset_name(object.id, kind.asset_id), object,
                                     std::move(shape.collider));
            // Only the collider was moved out of the shape above, so its bounds and description
            // can still be used here.
            entity.insert(shape.bounds).insert(engine::render::SceneRoot{std::move(*scene)});
            if (shape.data) entity.insert(WorldObjectCollider{std::move(*shape.data)});
            return entity.id();
          }
          // The model arrives through the asset transfer; until it is cached a grey cube
          // stands in.
          auto look = assets.materials.add(material(0.5f, 0.5f, 0.5f, 0.8f, 0.0f));
          engine::log::limited::info(
              kLog, "Asset {} not yet available, spawning placeholder for object {}", kind.asset_id,
              object.id);
          auto mesh = assets.meshes.add(engine::render::cuboid(glm::vec3(0.5f)));
          // The placeholder collides as the cube it shows, with half extents of 0.25 for an edge
          // of 0.5, and not as the model. Its bounds are already the model's if the metadata is
          // known. The asset id stays on the entity to tell which model it is waiting for.
          return spawn_with_mesh(commands, placeholder_name(object.id, kind.asset_id), object,
                                 Collider::cuboid(glm::vec3(0.25f)), mesh, look)
              .insert(shape.bounds)
              .insert(PlaceholderObject{kind.asset_id})
              .id();
        }
      },
      object.object_type.value);
  // The id is valid although the spawn is only queued. An older entry for the same id is
  // overwritten but its entity is not despawned here, so a caller that respawns an object has to
  // remove the old entity itself.
  state.world_objects[object.id] = entity;
  engine::log::limited::info(kLog, "Spawned world object {} ({}) at {}", object.id,
                             engine::log::excerpt(fmt::format("{}", object.object_type)),
                             protocol::list_text(object.position));
}

}  // namespace client::net
