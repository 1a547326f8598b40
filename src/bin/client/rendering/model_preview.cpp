/*
 * Draws catalogue items one at a time into off-screen images, as a small state machine kept in the
 * ModelPreviews resource. queue_model_previews adds requests; start_preview_render takes one, aims
 * the camera and spawns the model; finalize_preview_render counts frames until the image is kept
 * or the attempt is dropped. The `current` field is the gate between them: while it is set no new
 * render starts, and clean_up empties it on success, failure and timeout alike. A scene placed by
 * the scene loader also needs propagate_preview_render_layers to run, because
 * finalize_preview_render waits until the whole model tree carries render layers.
 */
#include "src/bin/client/rendering/model_preview.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/components.hpp"
#include "engine/render/gltf_scene.hpp"
#include "engine/render/lights.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/shapes.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/ui/spawnmenu/catalogue.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::rendering::model_preview {
namespace {

namespace protocol = quarvel::protocol;
using engine::Entity;
using engine::render::RenderLayers;
using engine::ui::Color;

constexpr std::string_view kLog = "client::rendering::model_preview";
// From the default asset source beside the program, where the build puts the generated model.
constexpr std::string_view kRouterScene = "fritzbox.glb#Scene0";

struct Framing {
  glm::vec3 camera;
  glm::vec3 target;
};

// The camera 0.7, 0.5 and 0.7 times 1.8 extents away from the centre, as for every built-in.
Framing framing_of(glm::vec3 min, glm::vec3 max) {
  const glm::vec3 centre = (min + max) * 0.5f;
  const glm::vec3 extent = max - min;
  // fmax passes a NaN extent over.
  const float largest = std::fmax(std::fmax(extent.x, extent.y), extent.z);
  // An extent of 1 gives m = 1.8 and an offset of (1.26, 0.9, 1.26), the pose that framing_for
  // writes out for the unit box. The fallback below recurses at most once, since the unit box
  // yields this finite, positive m.
  const float m = 1.8f * largest;
  // Bounds that frame nothing sensible (NaN, empty, inverted) frame a unit box.
  if (!std::isfinite(m) || !(m > 0.0f) || !std::isfinite(centre.x) || !std::isfinite(centre.y) ||
      !std::isfinite(centre.z))
    return framing_of(glm::vec3(-0.5f), glm::vec3(0.5f));
  return {centre + glm::vec3(0.7f * m, 0.5f * m, 0.7f * m), centre};
}

// The literal poses here are results of framing_of worked out beforehand, so a change to its
// factors has to be carried over to them by hand.
Framing framing_for(const protocol::WorldObjectType& type,
                    const systems::ClientAssetManager* manager) {
  using Type = protocol::WorldObjectType;
  // The built-in router model fills the unit box around its origin, as the box does.
  if (std::holds_alternative<Type::Fritzbox>(type.value) ||
      std::holds_alternative<Type::DynamicBox>(type.value))
    return {{1.26f, 0.9f, 1.26f}, {0.0f, 0.0f, 0.0f}};
  // This is the pose for an extent of 0.6 around (0, 0.2, 0): m = 1.08, so x and z are 0.756 and y
  // is 0.54 + 0.2 = 0.74. The target height matches the 0.2 at which spawn_model places the
  // cylinder.
  if (std::holds_alternative<Type::FogMachine>(type.value))
    return {{0.756f, 0.74f, 0.756f}, {0.0f, 0.2f, 0.0f}};
  if (const auto* custom = std::get_if<Type::Custom>(&type.value); custom && manager)
    if (auto bounds = systems::asset_collider_bounds(*manager, custom->asset_id))
      return framing_of(bounds->first, bounds->second);
  // An extent of 2 gives m = 3.6 and thus (2.52, 1.8, 2.52), which suits the poster's width of 2.
  // Custom assets without known bounds, or without a manager, end up here too.
  return {{2.52f, 1.8f, 2.52f}, {0.0f, 0.0f, 0.0f}};
}

// Whether the cached file of `id` is the one the list names now: a list that renames an id
// leaves the old file's entry until the new one has arrived.
bool own_model_cached(const systems::ClientAssetManager& manager, protocol::AssetId id) {
  const auto cached = manager.available_assets.find(id);
  const auto listed = manager.asset_list.find(id);
  // An id missing from either map counts as not cached; both lookups must succeed before the file
  // names are compared.
  return cached != manager.available_assets.end() && listed != manager.asset_list.end() &&
         cached->second.cache_name == listed->second.cache_name;
}

// A fingerprint of the cached assets (ids and files).
std::uint64_t available_fingerprint(const systems::ClientAssetManager& manager) {
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  // The digest depends on the order in which the map is walked. A different order over the same
  // entries costs one more queueing pass, which skips looks that already have a picture, are
  // waiting or are being drawn.
  for (const auto& [id, cached] : manager.available_assets) {
    XXH3_64bits_update(&state, &id.value, sizeof id.value);
    XXH3_64bits_update(&state, cached.cache_name.data(), cached.cache_name.size());
  }
  return XXH3_64bits_digest(&state);
}

engine::render::StandardMaterial look(Color color, float roughness = 0.5f, float metallic = 0.0f) {
  engine::render::StandardMaterial material;
  material.base_color = color.vec4();
  material.perceptual_roughness = roughness;
  material.metallic = metallic;
  return material;
}

// Angles are in radians. The rightmost factor acts first, so a vector is turned about z, then y,
// then x; swapping factors would change the light directions.
glm::quat from_euler_xyz(float x, float y, float z) {
  return glm::angleAxis(x, glm::vec3(1, 0, 0)) * glm::angleAxis(y, glm::vec3(0, 1, 0)) *
         glm::angleAxis(z, glm::vec3(0, 0, 1));
}

std::optional<Entity> single_camera(engine::World& world) {
  auto found = world.query<Entity, engine::With<PreviewCamera>>().single();
  if (!found) return std::nullopt;
  return std::get<0>(*found);
}

// Kept lists of the systems: the models, and the entities a walk down a tree has yet to visit.
struct ModelList {
  std::vector<Entity> entities;
};
struct TreeWalk {
  std::vector<Entity> pending;
};

// Whether the scene below `model` is in the world and wholly on the preview layer, so the
// camera's next drawing shows it and nothing of it shows in the game's view.
bool scene_placed(engine::World& world, Entity model) {
  const auto* state = world.get<engine::render::SceneLoadState>(model);
  if (!state || *state != engine::render::SceneLoadState::Loaded) return false;
  // The same kept list serves put_on_preview_layer. Both walks reset it before use and neither
  // calls the other while walking, so no entry of one can reach the other.
  std::vector<Entity>& pending = world.local<TreeWalk>().pending;
  pending.assign(1, model);
  while (!pending.empty()) {
    const Entity entity = pending.back();
    pending.pop_back();
    // One entity without layers is enough to say no. The test is for the presence of RenderLayers,
    // which matches put_on_preview_layer: that function adds the component where it is missing and
    // leaves existing layers as they are.
    if (!world.has<RenderLayers>(entity)) return false;
    if (const auto* children = world.get<engine::Children>(entity))
      pending.insert(pending.end(), children->begin(), children->end());
  }
  return true;
}

// Gives `root` and everything below it that has no render layers the preview layer.
void put_on_preview_layer(engine::World& world, Entity root) {
  std::vector<Entity>& pending = world.local<TreeWalk>().pending;
  pending.assign(1, root);
  while (!pending.empty()) {
    const Entity entity = pending.back();
    pending.pop_back();
    if (!world.has<RenderLayers>(entity))
      world.commands().entity(entity).insert(RenderLayers::layer(kPreviewLayer));
    if (const auto* children = world.get<engine::Children>(entity))
      pending.insert(pending.end(), children->begin(), children->end());
  }
}

// Starts loading the models of the next few queued items, so each is there when its turn comes.
void prefetch_models(engine::World& world) {
  constexpr std::size_t kAhead = 4;
  const auto* server = world.get_resource<engine::assets::AssetServer>();
  auto manager = world.get_resource_mut<systems::ClientAssetManager>();
  if (!server || !manager) return;
  const std::vector<PreviewRequest>& queue = world.resource<ModelPreviews>().queue;
  // Counts back from the end because start_preview_render takes requests from there. With ten
  // waiting, indices 9, 8, 7 and 6 are looked at; min() keeps the subtraction from wrapping when
  // fewer than four remain.
  for (std::size_t i = 0; i < std::min(kAhead, queue.size()); ++i) {
    const auto* custom = std::get_if<protocol::WorldObjectType::Custom>(
        &queue[queue.size() - 1 - i].object_type.value);
    // Change detection is bypassed so that loading ahead does not mark the asset manager as
    // changed for systems that watch it.
    if (custom && own_model_cached(manager.read(), custom->asset_id))
      systems::load_cached_asset(manager.bypass_change_detection(), custom->asset_id, *server);
  }
}

void despawn_models(engine::World& world) {
  // The entities are gathered before any despawn is issued, so the query is finished by then.
  // Clearing first matters because the list keeps its contents between calls.
  std::vector<Entity>& models = world.local<ModelList>().entities;
  models.clear();
  for (auto [entity] : world.query<Entity, engine::With<PreviewModel>>()) models.push_back(entity);
  for (Entity model : models) world.commands().entity(model).despawn_recursive();
}

// The model's root entity, with its scene when it has one.
std::pair<Entity, std::optional<systems::SceneHandle>> spawn_model(
    engine::World& world, const protocol::WorldObjectType& type, bool own_model) {
  using Type = protocol::WorldObjectType;
  engine::Commands& commands = world.commands();
  const auto* server = world.get_resource<engine::assets::AssetServer>();
  // A scene that has arrived is placed at once, all of it on the preview layer, so the camera
  // draws it in this frame; one still loading is placed by the scene loader.
  const auto scene_model = [&](systems::SceneHandle scene) {
    // Spawned through the world rather than through commands, because the lines below already need
    // the entity: the scene is attached under it and its tree is walked in this same call.
    const Entity model =
        world.spawn(PreviewModel{}, RenderLayers::layer(kPreviewLayer), engine::Transform{},
                    engine::render::Visibility::Inherited, engine::render::SceneRoot{scene});
    if (const auto* loaded =
            world.resource<engine::render::Assets<engine::render::GltfScene>>().get(scene)) {
      engine::render::spawn_gltf_scene(world, *loaded, model);
      // scene_placed refuses a model whose state is not Loaded, so a scene placed here by hand has
      // to carry the state itself.
      world.insert(model, engine::render::SceneLoadState::Loaded);
      // Has to follow spawn_gltf_scene, as it walks the children which that call creates. Run
      // earlier, it would find the root alone and the parts would stay without the preview layer.
      put_on_preview_layer(world, model);
    }
    return std::pair{model, std::optional{std::move(scene)}};
  };
  const auto mesh_model = [&](engine::render::Mesh mesh, engine::render::StandardMaterial material,
                              glm::vec3 at = glm::vec3(0.0f)) {
    auto mesh_handle =
        world.resource_mut<engine::render::Assets<engine::render::Mesh>>()->add(std::move(mesh));
    auto material_handle =
        world.resource_mut<engine::render::Assets<engine::render::StandardMaterial>>()->add(
            std::move(material));
    const Entity model =
        commands
            .spawn(PreviewModel{}, RenderLayers::layer(kPreviewLayer),
                   engine::Transform::from_translation(at), engine::render::Visibility::Inherited,
                   engine::render::Mesh3d{mesh_handle},
                   engine::render::MeshMaterial3d{material_handle})
            .id();
    return std::pair{model, std::optional<systems::SceneHandle>{}};
  };
  // Each branch returns, so whatever matches none of them falls to the grey cube at the end. That
  // includes the router without an asset server, and a custom asset whose own model is not cached
  // or yields no scene.
  if (std::holds_alternative<Type::Fritzbox>(type.value) && server)
    return scene_model(server->load<engine::render::GltfScene>(kRouterScene));
  if (std::holds_alternative<Type::DynamicBox>(type.value))
    return mesh_model(engine::render::cuboid(glm::vec3(1.0f)), look(Color::srgb(0.6f, 0.4f, 0.2f)));
  if (std::holds_alternative<Type::FogMachine>(type.value))
    return mesh_model(engine::render::cylinder(0.25f, 0.2f, 32),
                      look(Color::srgb(0.3f, 0.3f, 0.4f), 0.8f, 0.2f), {0.0f, 0.2f, 0.0f});
  if (std::holds_alternative<Type::Poster>(type.value))
    return mesh_model(engine::render::rectangle({2.0f, 1.5f}),
                      look(Color::srgb(0.7f, 0.7f, 0.7f), 0.9f));
  if (const auto* custom = std::get_if<Type::Custom>(&type.value); custom && own_model && server)
    if (auto scene = systems::load_cached_asset(*world.resource_mut<systems::ClientAssetManager>(),
                                                custom->asset_id, *server))
      return scene_model(std::move(*scene));
  return mesh_model(engine::render::cuboid(glm::vec3(0.8f)), look(Color::srgb(0.5f, 0.5f, 0.5f)));
}

// Resets `current`, which destroys the PreviewRender in it. References into it, such as `render`
// in finalize_preview_render, are dead afterwards, so callers must finish logging and storing
// first.
void clean_up(engine::World& world) {
  despawn_models(world);
  if (auto camera = single_camera(world))
    if (auto settings = world.get_mut<engine::render::Camera3d>(*camera))
      settings->is_active = false;
  world.resource_mut<ModelPreviews>()->current.reset();
}

}  // namespace

// The camera pose set here is provisional, as start_preview_render replaces it for each item. The
// lights carry the preview layer like the camera and the models, which keeps them apart from the
// game's own scene.
void setup_preview_camera(engine::World& world) {
  engine::Commands& commands = world.commands();
  engine::render::Camera3d camera;
  camera.order = -100;
  camera.is_active = false;
  commands.spawn(PreviewCamera{}, camera, RenderLayers::layer(kPreviewLayer),
                 engine::Transform::from_xyz(0.0f, 1.0f, 3.0f).looking_at(glm::vec3(0.0f)));
  const auto light = [&](float illuminance, glm::quat rotation) {
    engine::render::DirectionalLight directional;
    directional.illuminance = illuminance;
    directional.shadows_enabled = false;
    engine::Transform transform;
    transform.rotation = rotation;
    commands.spawn(PreviewLight{}, directional, RenderLayers::layer(kPreviewLayer), transform);
  };
  light(10'000.0f, from_euler_xyz(-0.8f, 0.5f, 0.0f));
  light(3'000.0f, from_euler_xyz(0.5f, -0.8f, 0.0f));
}

void queue_model_previews(engine::World& world) {
  const ui::spawnmenu::SpawnCatalogue& catalogue = ui::spawnmenu::current_spawn_catalogue(world);
  const auto* manager = world.get_resource<systems::ClientAssetManager>();
  const std::uint64_t available = manager ? available_fingerprint(*manager) : 0;
  const ModelPreviews& seen = world.resource<ModelPreviews>();
  // Both remembered values are optionals that start empty, so the first pass runs whatever the
  // fingerprints are, even 0. The check reads through the const resource, and mutable access is
  // taken after it, so an idle frame does not touch the resource mutably.
  if (seen.last_catalogue == catalogue.fingerprint && seen.last_available == available) return;
  auto previews = world.resource_mut<ModelPreviews>();
  previews->last_catalogue = catalogue.fingerprint;
  previews->last_available = available;
  for (std::size_t i = 0; i < catalogue.items.size(); ++i) {
    const ui::spawnmenu::SpawnItem& item = catalogue.items[i];
    // A look whose render failed or timed out was never stored and therefore still counts as
    // needed, but it is queued again no sooner than the next change of catalogue or cached assets.
    bool needed = !previews->previews.contains(item.look);
    if (const auto* custom =
            std::get_if<protocol::WorldObjectType::Custom>(&item.object_type.value)) {
      // A cube drawn while the asset was missing is drawn again once its model can be shown.
      needed = needed || (manager && own_model_cached(*manager, custom->asset_id) &&
                          !previews->model_rendered.contains(item.look));
    }
    if (!needed) continue;
    const bool waiting = std::ranges::any_of(
        previews->queue, [&](const PreviewRequest& r) { return r.look == item.look; });
    // Two catalogue items with the same look share one request. The item being drawn has already
    // left the queue, so it needs its own check here.
    if (waiting || (previews->current && previews->current->look == item.look)) continue;
    previews->queue.push_back({item.object_type, item.look, i});
  }
}

void start_preview_render(engine::World& world) {
  {
    const ModelPreviews& previews = world.resource<ModelPreviews>();
    if (previews.current || previews.queue.empty()) return;
  }
  // The request is moved out before the pop, which destroys the element. Despawning old models
  // must then come before spawn_model, or the new model would be collected and removed with them.
  PreviewRequest request = std::move(world.resource_mut<ModelPreviews>()->queue.back());
  world.resource_mut<ModelPreviews>()->queue.pop_back();
  // A model whose render a game's end cut short is still there: it must not show in this one.
  despawn_models(world);

  auto image = world.resource_mut<engine::render::Assets<engine::render::Image>>()->add(
      engine::render::Image::render_target_of(kPreviewSize, kPreviewSize));
  const auto* manager = world.get_resource<systems::ClientAssetManager>();
  const Framing framing = framing_for(request.object_type, manager);
  if (auto camera = single_camera(world)) {
    if (auto settings = world.get_mut<engine::render::Camera3d>(*camera)) {
      settings->target = engine::render::RenderTarget::to_image(image);
      settings->is_active = true;
      settings->clear_color = engine::render::ClearColor::of(Color::srgb(0.1f, 0.1f, 0.12f).vec4());
    }
    if (auto transform = world.get_mut<engine::Transform>(*camera))
      *transform = engine::Transform::from_translation(framing.camera).looking_at(framing.target);
  }

  // Decided before spawning and used twice: it allows spawn_model to use the asset's own model,
  // and finalize_preview_render later records the look in model_rendered because of it, which
  // stops queue_model_previews from asking for it again.
  std::optional<protocol::AssetId> asset_with_model;
  if (const auto* custom =
          std::get_if<protocol::WorldObjectType::Custom>(&request.object_type.value);
      custom && manager && own_model_cached(*manager, custom->asset_id))
    asset_with_model = custom->asset_id;
  auto [model, scene] = spawn_model(world, request.object_type, asset_with_model.has_value());
  prefetch_models(world);
  engine::log::info(kLog, "Starting preview render for item {} ({})", request.item_index,
                    protocol::debug_text(request.object_type));

  PreviewRender render;
  render.asset_with_model = asset_with_model;
  render.image = std::move(image);
  // Generated meshes have no scene to wait for, so they go straight to the frame countdown. This
  // must be read before `scene` is moved from on the next line.
  render.scene_ready = !scene.has_value();
  render.scene = std::move(scene);
  render.model = model;
  render.look = request.look;
  render.item_index = request.item_index;
  world.resource_mut<ModelPreviews>()->current = std::move(render);
}

void finalize_preview_render(engine::World& world) {
  if (!world.resource<ModelPreviews>().current) return;
  auto previews = world.resource_mut<ModelPreviews>();
  PreviewRender& render = *previews->current;
  // Counted down before the scene is checked. Starting at 15, the fifteenth call reaches 0 and
  // still accepts a scene that is placed by then; otherwise it gives up.
  if (render.load_frames_left > 0) --render.load_frames_left;
  if (!render.scene_ready) {
    const auto* server = world.get_resource<engine::assets::AssetServer>();
    // A missing asset server is treated as a failed load, so the render ends at once instead of
    // blocking the queue until the timeout.
    const auto state =
        server ? server->load_state(*render.scene) : engine::assets::LoadState::Failed;
    if (state == engine::assets::LoadState::Loaded && !render.ready_logged) {
      engine::log::info(kLog, "Scene loaded for preview item {}, waiting {} frames for render",
                        render.item_index, render.frames_left);
      render.ready_logged = true;
    }
    // Loaded alone is not enough, since the asset can be there before its entities are in the
    // world with their layers. Once both hold, control falls through to the countdown in this same
    // call.
    if (state == engine::assets::LoadState::Loaded && scene_placed(world, render.model)) {
      render.scene_ready = true;
    } else if (state == engine::assets::LoadState::Failed) {
      engine::log::warn(kLog, "Failed to load scene for preview item {}, skipping",
                        render.item_index);
      clean_up(world);
      return;
    } else {
      if (render.load_frames_left != 0) return;
      engine::log::warn(kLog, "Timeout waiting for scene to load for preview item {}",
                        render.item_index);
      clean_up(world);
      return;
    }
  }
  // With frames_left at 1 this call finishes the render; at 3 the first two calls return and the
  // third finishes. The guard against 0 keeps the unsigned value from wrapping.
  const std::uint32_t old = render.frames_left;
  render.frames_left = old > 0 ? old - 1 : 0;
  if (old > 1) return;
  // Overwrites an existing entry, because a look first drawn as a cube is drawn again once its own
  // model is cached. Until this line the menu keeps showing the earlier picture.
  previews->previews.insert_or_assign(render.look, render.image);
  if (render.asset_with_model) previews->model_rendered.insert(render.look);
  engine::log::info(kLog, "Completed preview render for item {}, total previews: {}",
                    render.item_index, previews->previews.size());
  clean_up(world);
}

// Covers scenes that the scene loader attaches after spawn_model has returned. Without it their
// parts would lack layers, scene_placed would stay false and the render would time out.
void propagate_preview_render_layers(engine::World& world) {
  std::vector<Entity>& models = world.local<ModelList>().entities;
  models.clear();
  for (auto [entity] : world.query<Entity, engine::With<PreviewModel>>()) models.push_back(entity);
  for (Entity model : models) put_on_preview_layer(world, model);
}

}  // namespace client::rendering::model_preview
