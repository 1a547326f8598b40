/*
 * Connects the ECS world to the renderer. In `PostUpdate`, `propagate_visibility` stores each
 * drawable's resolved visibility; in `Last`, `render_frame` creates the renderer if needed, has
 * `extract_frame` gather cameras, lights, meshes and settings into a `RenderFrame`, and hands that
 * to the renderer with the asset collections. The frame still points into the world in places, so
 * it must be drawn before the world changes again.
 */
#include "engine/render/render_plugin.hpp"

#include <string>
#include <unordered_map>

#include "engine/app/app.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "engine/render/components.hpp"
#include "engine/render/effects_extract.hpp"
#include "engine/render/render_assets_plugin.hpp"
#include "engine/transform/transform.hpp"

namespace engine::render {
namespace {

constexpr const char* kTarget = "engine::render";

/// Resolves `Visibility` down the hierarchy; entities without it inherit.
class VisibilityResolver {
 public:
  explicit VisibilityResolver(World& world) : world_(world) {}

  // Walks up through `ChildOf` until an entity settles the answer. `Hidden` ends the walk as
  // false; a value other than `Hidden` and `Inherited` ends it as true, even below a hidden
  // parent. A root that inherits, a dead parent or the depth limit also gives true.
  bool visible(Entity entity) {
    auto found = cache_.find(entity.bits());
    if (found != cache_.end()) return found->second;
    bool result = true;
    const Visibility* own = world_.get<Visibility>(entity);
    if (own && *own == Visibility::Hidden) {
      result = false;
    } else if (!own || *own == Visibility::Inherited) {
      const ChildOf* parent = world_.get<ChildOf>(entity);
      // Depth guard: a broken hierarchy must not recurse forever.
      if (parent && world_.is_alive(parent->parent) && depth_ < 256) {
        ++depth_;
        result = visible(parent->parent);
        --depth_;
      }
    }
    // Ancestors are cached on the way back as well, so siblings share one walk. The cache never
    // notices later changes, which is why a resolver lives for a single pass over the world.
    cache_.emplace(entity.bits(), result);
    return result;
  }

 private:
  World& world_;
  std::unordered_map<std::uint64_t, bool> cache_;
  int depth_ = 0;
};

glm::vec3 forward(const GlobalTransform& transform) {
  // The w of 0 keeps the translation out, and normalising removes the scale. An identity transform
  // gives (0, 0, -1).
  return glm::normalize(glm::vec3(transform.matrix * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f)));
}

}  // namespace

void propagate_visibility(World& world) {
  VisibilityResolver visibility(world);
  // Entities are gathered first because the loop below may insert a component, which must not
  // happen while a query is being iterated. One with both `Visibility` and a mesh is listed twice;
  // the second visit is answered from the cache and finds the value already set.
  std::vector<Entity> entities;
  auto collect = [&]<class C>() {
    for (auto [entity] : world.query<Entity, With<C>>()) entities.push_back(entity);
  };
  collect.operator()<Visibility>();
  collect.operator()<Mesh3d>();
  collect.operator()<Mesh2d>();
  collect.operator()<PointLight>();
  collect.operator()<SpotLight>();
  collect.operator()<DirectionalLight>();
  for (Entity entity : entities) {
    InheritedVisibility resolved{visibility.visible(entity)};
    if (Mut<InheritedVisibility> current = world.get_mut<InheritedVisibility>(entity)) {
      current.set_if_neq(resolved);
    } else {
      world.insert(entity, resolved);
    }
  }
}

RenderFrame extract_frame(World& world) {
  RenderFrame frame;
  // Used only for entities without `InheritedVisibility`; the others take the stored value, so a
  // `Visibility` changed after propagation shows up a frame later.
  VisibilityResolver resolver(world);
  // Entities spawned since visibility was last propagated are resolved here.
  auto visible = [&](Entity entity) {
    const InheritedVisibility* inherited = world.get<InheritedVisibility>(entity);
    return inherited ? inherited->visible : resolver.visible(entity);
  };
  auto layers_or_default = [](const RenderLayers* layers) {
    return layers ? *layers : RenderLayers{};
  };
  for (auto [entity, camera, transform, layers] :
       world.query<Entity, const Camera3d, const GlobalTransform, Opt<const RenderLayers>>()) {
    // The reference is used up before the next `emplace_back`, which may move the vector's
    // elements. Cameras are not tested for visibility.
    CameraView& view =
        frame.cameras.emplace_back(camera, transform.matrix, layers_or_default(layers));
    extract_camera_effects(world, entity, view);
  }
  for (auto [entity, mesh, material, transform, layers] :
       world.query<Entity, const Mesh3d, const MeshMaterial3d, const GlobalTransform,
                   Opt<const RenderLayers>>()) {
    if (!visible(entity)) continue;
    frame.meshes.push_back(
        {mesh.handle, material.handle, transform.matrix, layers_or_default(layers)});
  }
  for (auto [entity, light, transform, layers] :
       world.query<Entity, const PointLight, const GlobalTransform, Opt<const RenderLayers>>()) {
    if (visible(entity))
      frame.point_lights.push_back({light, transform.translation(), layers_or_default(layers),
                                    is_volumetric_light(world, entity)});
  }
  for (auto [entity, light, transform, layers] :
       world.query<Entity, const SpotLight, const GlobalTransform, Opt<const RenderLayers>>()) {
    if (visible(entity))
      frame.spot_lights.push_back({light, transform.translation(), forward(transform),
                                   layers_or_default(layers), is_volumetric_light(world, entity)});
  }
  for (auto [entity, light, transform, layers, cascades] :
       world.query<Entity, const DirectionalLight, const GlobalTransform, Opt<const RenderLayers>,
                   Opt<const CascadeShadowConfig>>()) {
    if (visible(entity))
      frame.directional_lights.push_back({light, forward(transform), layers_or_default(layers),
                                          cascades ? *cascades : CascadeShadowConfig{},
                                          is_volumetric_light(world, entity)});
  }
  for (auto [entity, camera, transform, layers] :
       world.query<Entity, const Camera2d, const GlobalTransform, Opt<const RenderLayers>>()) {
    frame.cameras_2d.push_back({camera, transform.matrix, layers_or_default(layers)});
  }
  for (auto [entity, mesh, material, transform, layers] :
       world.query<Entity, const Mesh2d, const MeshMaterial2d, const GlobalTransform,
                   Opt<const RenderLayers>>()) {
    if (!visible(entity)) continue;
    frame.meshes_2d.push_back(
        {mesh.handle, material.handle, transform.matrix, layers_or_default(layers)});
  }
  if (const RenderSettings* settings = world.get_resource<RenderSettings>())
    frame.scale_factor = settings->scale_factor;
  if (const AmbientLight* ambient = world.get_resource<AmbientLight>()) frame.ambient = *ambient;
  if (const ShadowMapSettings* shadows = world.get_resource<ShadowMapSettings>())
    frame.shadow_maps = *shadows;
  // A pointer, not a copy, like the gizmo vertices below: both must stay unchanged in the world
  // until the frame is drawn. It is null when the resource is absent.
  frame.draw2d = world.get_resource<Draw2dList>();
  if (const Gizmos* gizmos = world.get_resource<Gizmos>()) {
    const GizmoConfigStore* configs = world.get_resource<GizmoConfigStore>();
    gizmos->for_each_group([&](std::uint32_t id, const GizmoBuffer& buffer) {
      // A group without a registered configuration draws with the defaults; a disabled group is
      // left out of the frame.
      const GizmoConfig* config = configs ? configs->find(id) : nullptr;
      GizmoConfig used = config ? *config : GizmoConfig{};
      if (used.enabled) frame.gizmos.push_back({used, &buffer.vertices()});
    });
  }
  extract_effects(world, frame);
  return frame;
}

void render_frame(World& world) {
  const RenderSettings& settings = world.resource<RenderSettings>();
  if (!world.contains_resource<RenderContext>()) {
    // A failed creation is not retried every frame: the app runs on without pictures.
    RendererOptions options{settings.validation, settings.vsync};
    // Window or headless is settled here, once: a `PrimaryWindowSurface` inserted after the first
    // call has no effect.
    std::expected<Renderer, std::string> created =
        world.contains_resource<PrimaryWindowSurface>()
            ? Renderer::create_windowed(world.resource<PrimaryWindowSurface>().source, options)
            : Renderer::create_headless(settings.headless_width, settings.headless_height, options);
    if (!created) engine::log::error(kTarget, "No renderer: {}", created.error());
    world.insert_resource(
        RenderContext{created ? std::make_shared<Renderer>(std::move(*created)) : nullptr});
  }
  // The copied pointer keeps the renderer alive for the whole call, whatever happens to the
  // resource.
  std::shared_ptr<Renderer> renderer = world.resource<RenderContext>().renderer;
  if (!renderer) return;
  renderer->set_vsync(settings.vsync);
  RenderFrame frame = extract_frame(world);
  RenderAssets assets{world.get_resource<Assets<Mesh>>(),
                      world.get_resource<Assets<StandardMaterial>>(),
                      world.get_resource<Assets<Image>>(), world.get_resource<Assets<Material2d>>(),
                      world.get_resource<FragmentShaders>()};
  auto rendered = renderer->render(frame, assets);
  // Kept between calls, so an error that repeats every frame is logged once. Success empties it:
  // failing, failing, drawing, then failing with the same text logs twice.
  std::string& last_error = world.local<std::string>();
  if (!rendered && rendered.error() != last_error)
    engine::log::error(kTarget, "Frame failed: {}", rendered.error());
  last_error = rendered ? std::string() : rendered.error();
}

void RenderPlugin::build(App& app) const {
  app.insert_resource(settings);
  // An app may have added the asset plugin itself; adding it again would register its systems and
  // loaders twice.
  if (!app.has_plugin<RenderAssetsPlugin>()) app.add_plugins(RenderAssetsPlugin{});
  app.init_resource<FragmentShaders>();
  app.init_resource<AmbientLight>();
  app.init_resource<Draw2dList>();
  app.init_resource<ShadowMapSettings>();
  app.add_systems(PostUpdate, system<propagate_visibility>());
  app.add_systems(Last, system<render_frame>());
}

}  // namespace engine::render
