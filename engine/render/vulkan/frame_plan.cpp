/*
 * Turns one frame's draws, lights and cameras into the flat arrays a renderer records from and its
 * shaders read. plan() empties the lists, resolves the draws into items, sorts them by batch key,
 * builds one frustum per camera, plans the point and spot lights, then plans each camera's view.
 * That order matters: shadow casters are batched from the sorted items, the lights are tested
 * against the frusta, and a view bins the lights gathered before it. The methods share plan_ and
 * the scratch lists beside it, and they refer to each other's entries by index, so entries are
 * appended and not moved once something points at them.
 */
#include "engine/render/vulkan/frame_plan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "engine/log/log.hpp"
#include "engine/render/projection.hpp"
#include "engine/render/shadow_projections.hpp"

namespace engine::render::vk {
namespace {

// Stretches a normal bias from the side of a shadow texel to its diagonal, the widest a square
// texel gets.
constexpr float kSqrt2 = 1.41421356f;
// The solid angle of a whole sphere: a light's intensity divided by it is its output per unit of
// solid angle, so 1256.6 becomes about 100.
constexpr float kFourPi = 4.0f * 3.14159265f;

// A wanted size of 0 gives 16 and one of 10000 gives 8192. The result is used as a divisor below,
// so it must not be zero.
std::uint32_t map_size(std::uint32_t wanted) {
  return std::clamp<std::uint32_t>(wanted, 16, 8192);
}

// glm indexes columns first, so this gathers the third row. Its dot product with (p, 1) is the
// view-space z of a world point p.
glm::vec4 z_row(const glm::mat4& view_from_world) {
  return {view_from_world[0][2], view_from_world[1][2], view_from_world[2][2],
          view_from_world[3][2]};
}

}  // namespace

// The flag belongs to the planner and is not reset, so each kind of light warns at most once in
// the planner's life, however many frames go over the limit.
void FramePlanner::warn_once(bool& warned, const char* what, std::uint32_t limit) {
  if (warned) return;
  warned = true;
  engine::log::warn("engine::render", "More than {} {} cast shadows; the others shine without",
                    limit, what);
}

// Appends one instance and one item for each draw whose material and mesh both resolve; a draw
// that lacks either is left out of the frame.
void FramePlanner::resolve_draws(const RenderFrame& frame, const RenderAssets& assets) {
  if (!assets.meshes || !assets.materials) return;
  // Neighbouring draws mostly share a mesh or a material: look each up once per run.
  AssetId<Mesh> last_mesh;
  // A null pointer also forces a look-up, so an id that failed is tried again by the next draw and
  // not taken for a cached hit.
  const GpuMesh* mesh = nullptr;
  AssetId<StandardMaterial> last_material;
  const StandardMaterial* material = nullptr;
  VkDescriptorSet set = VK_NULL_HANDLE;
  for (const MeshDraw& draw : frame.meshes) {
    if (!material || !(draw.material == last_material)) {
      last_material = draw.material;
      material = assets.materials->get(draw.material);
      if (material) set = assets_.material_set(draw.material, *material, assets.images);
    }
    if (!material) continue;
    if (!mesh || !(draw.mesh == last_mesh)) {
      last_mesh = draw.mesh;
      mesh = assets_.mesh(draw.mesh, *assets.meshes);
    }
    if (!mesh) continue;
    // The item carries its instance's index, so sorting the items later does not disturb the
    // instances.
    auto instance = static_cast<std::uint32_t>(plan_.instances.size());
    plan_.instances.push_back({draw.world_from_local});
    // The last field is the batch key, with the material index in the high 32 bits and the mesh
    // index in the low ones: material 2 with mesh 5 gives 0x0000000200000005. Sorting by it groups
    // draws by material, then by mesh.
    plan_.items.push_back(
        {mesh, material, set, instance, draw.layers,
         bounding_sphere(draw.world_from_local, mesh->bounds_min, mesh->bounds_max),
         static_cast<std::uint32_t>(material->alpha_mode.kind),
         std::uint64_t{draw.material.index} << 32 | draw.mesh.index});
  }
}

glm::mat4 page_from_tile(std::uint32_t tile) {
  glm::mat4 m(0.5f);
  // Depth keeps its range, and w must stay 1, or the division by w would undo the halving of x and
  // y.
  m[2][2] = m[3][3] = 1.0f;
  // Tile 1 moves by +0.5 in x, so its range becomes 0 to 1; tile 2 moves by -0.5 in x and +0.5 in
  // y. The move sits in the w column, so it also holds after a perspective divide.
  m[3][0] = static_cast<float>(tile % 2) - 0.5f;
  m[3][1] = static_cast<float>(tile / 2) - 0.5f;
  return m;
}

// Each row of a cascade's matrix is parallel to one of the shared axes, so dot(row, p) equals
// dot(row, axis) * dot(axis, p). The first factor is stored per cascade as its scale, and the
// shader needs the second only once per point.
GpuDirectionalShadow directional_shadow_lookup(std::span<const ShadowCascade> cascades,
                                               glm::vec3 direction, glm::vec3 color,
                                               float depth_bias, float normal_bias) {
  GpuDirectionalShadow gpu{};
  gpu.direction_bias = glm::vec4(direction, depth_bias);
  gpu.color_cascades = glm::vec4(color, static_cast<float>(cascades.size()));
  // Cascades the light lacks end nowhere, so counting the passed ones picks a real one.
  gpu.cascade_far = glm::vec4(std::numeric_limits<float>::max());
  // The axes come from the first cascade, so an empty list has to leave here, with a cascade count
  // of 0.
  if (cascades.empty()) return gpu;
  auto row = [](const glm::mat4& m, int r) { return glm::vec3(m[0][r], m[1][r], m[2][r]); };
  glm::vec3 axis_x = glm::normalize(row(cascades[0].clip_from_world, 0));
  glm::vec3 axis_y = glm::normalize(row(cascades[0].clip_from_world, 1));
  gpu.axis_x = glm::vec4(axis_x, 0.0f);
  gpu.axis_y = glm::vec4(axis_y, 0.0f);
  for (std::size_t c = 0; c < std::min<std::size_t>(cascades.size(), kMaxCascades); ++c) {
    glm::mat4 m = page_from_tile(static_cast<std::uint32_t>(c)) * cascades[c].clip_from_world;
    // Texture coordinates are half the page's device coordinates, moved by a half.
    gpu.cascade_scale[c] =
        glm::vec4(0.5f * glm::dot(row(m, 0), axis_x), 0.5f * glm::dot(row(m, 1), axis_y),
                  glm::dot(row(m, 2), direction), normal_bias * cascades[c].texel_size);
    // A cascade on tile 1 whose own x offset is 0 has a page offset of 0.5, stored as 0.5 * 0.5 +
    // 0.5 = 0.75, the middle of the right half in texture coordinates. The depth offset is stored
    // unchanged.
    gpu.cascade_offset[c] = glm::vec4(0.5f * m[3][0] + 0.5f, 0.5f * m[3][1] + 0.5f, m[3][2], 0.0f);
    gpu.cascade_far[static_cast<int>(c)] = cascades[c].far_bound;
  }
  return gpu;
}

// Batches the casters of one map, then digests what the map's depth depends on. The items must
// already be sorted by batch key.
void FramePlanner::add_shadow_view(ShadowKind kind, std::uint32_t layer, std::uint32_t tile,
                                   const glm::mat4& clip_from_world, RenderLayers layers) {
  // All shadow views share one batch list, so this view's range is whatever the call below
  // appends.
  auto first = static_cast<std::uint32_t>(plan_.shadow_batches.size());
  batch_shadow_casters(plan_.items, Frustum::from_clip(clip_from_world), layers,
                       plan_.draw_instances, plan_.shadow_batches);
  auto count = static_cast<std::uint32_t>(plan_.shadow_batches.size()) - first;
  XXH3_state_t digest;
  XXH3_64bits_reset(&digest);
  XXH3_64bits_update(&digest, &clip_from_world, sizeof(clip_from_world));
  for (std::uint32_t b = first; b < first + count; ++b) {
    const DrawBatch& batch = plan_.shadow_batches[b];
    const DrawItem& item = *batch.item;
    // The batch key holds only indices. Version and generation make the digest change when a mesh
    // is edited or its slot is taken by another.
    std::uint64_t mesh[3] = {item.batch_key, item.mesh->version, item.mesh->generation};
    XXH3_64bits_update(&digest, mesh, sizeof(mesh));
    // Only cut-out materials let their alpha decide which texels reach the map, so only they add
    // material values: recolouring an opaque caster leaves the digest as it was.
    if (item.alpha_mode == 1) {
      const StandardMaterial& m = *item.material;
      float cut[2] = {m.base_color.a, m.alpha_mode.cutoff};
      XXH3_64bits_update(&digest, cut, sizeof(cut));
      XXH3_64bits_update(&digest, &m.uv_transform, sizeof(m.uv_transform));
      XXH3_64bits_update(&digest, &item.material_set, sizeof(item.material_set));
    }
    // A batch names a range of draw_instances, which in turn names the instances. Hashing the
    // transforms themselves makes the digest follow a caster that moves.
    for (std::uint32_t i = batch.first; i < batch.first + batch.count; ++i) {
      const GpuInstance& instance = plan_.instances[plan_.draw_instances[i]];
      XXH3_64bits_update(&digest, &instance, sizeof(instance));
    }
  }
  plan_.shadow_views.push_back(
      {kind, layer, tile, clip_from_world, first, count, XXH3_64bits_digest(&digest)});
}

// Adds the points, then the spots, to plan_.lights and local_lights_ in step, so index i means the
// same light in both; plan_view relies on that. frusta_ must already hold one frustum per camera.
void FramePlanner::plan_local_lights(const RenderFrame& frame,
                                     const std::vector<PlanCamera>& cameras) {
  // A shadow map is drawn only for a light that some camera sharing its layers can see lit.
  auto seen = [&](glm::vec3 position, float range, RenderLayers layers) {
    for (std::size_t c = 0; c < cameras.size(); ++c) {
      if (cameras[c].view->layers.intersects(layers) && frusta_[c].intersects({position, range}))
        return true;
    }
    return false;
  };
  float local_size = static_cast<float>(map_size(frame.shadow_maps.local_size));
  for (const PointLightView& p : frame.point_lights) {
    const PointLight& light = p.light;
    // The fourth part of direction_kind is 0 for a point light and 1 for a spot, and spot_shadow.z
    // stays -1 until a map is given. A cube face spans 90 degrees and so is 2 units wide at
    // distance 1: with 1024 texels, each covers 2 / 1024 of a unit there.
    GpuLight gpu{{p.position, light.range},
                 {glm::vec3(light.color) * (light.intensity / kFourPi), light.radius},
                 {0.0f, 0.0f, 0.0f, 0.0f},
                 {0.0f, 0.0f, -1.0f, light.shadow_depth_bias},
                 {light.shadow_normal_bias * kSqrt2 * 2.0f / local_size, light.shadow_map_near_z,
                  p.volumetric ? 1.0f : 0.0f, 0.0f}};
    if (light.shadows_enabled && seen(p.position, light.range, p.layers)) {
      // Maps go to lights in frame order; a light that comes too late keeps its -1 and is still
      // added below.
      if (plan_.point_cubes < kMaxPointShadows) {
        std::uint32_t cube = plan_.point_cubes++;
        gpu.spot_shadow.z = static_cast<float>(cube);
        std::array<glm::mat4, 6> faces =
            point_shadow_clip_from_world(p.position, std::max(light.shadow_map_near_z, 1e-3f));
        // Cube 2 takes layers 12 to 17.
        for (std::uint32_t f = 0; f < 6; ++f)
          add_shadow_view(ShadowKind::Point, cube * 6 + f, 0, faces[f], p.layers);
      } else {
        warn_once(warned_point_, "point lights", kMaxPointShadows);
      }
    }
    plan_.lights.push_back(gpu);
    ClusterLight shape{p.position, light.range};
    if (gpu.spot_shadow.z >= 0.0f) shape.part = ClusterPart::ShadowedPoint;
    local_lights_.push_back({shape, p.layers});
  }
  for (const SpotLightView& s : frame.spot_lights) {
    const SpotLight& light = s.light;
    glm::vec3 direction = glm::normalize(s.direction);
    float cos_outer = std::cos(light.outer_angle);
    // A cosine times scale plus the offset -cos_outer * scale is 0 at the outer angle and 1 at the
    // inner. With cosines 0.9 and 0.8 the scale is 10 and the offset -8, so 0.85 gives 0.5. The
    // floor of 1e-4 avoids dividing by zero when the angles are equal.
    float scale = 1.0f / std::max(std::cos(light.inner_angle) - cos_outer, 1e-4f);
    // The width of one map texel at distance 1. The clamp stays below a quarter turn, where the
    // tangent would grow without bound.
    float spread = 2.0f * std::tan(std::clamp(light.outer_angle, 0.01f, 1.55f)) / local_size;
    // The intensity is spread over the whole sphere, as for a point light, so narrowing the cone
    // does not brighten it.
    GpuLight gpu{{s.position, light.range},
                 {glm::vec3(light.color) * (light.intensity / kFourPi), light.radius},
                 {direction, 1.0f},
                 {scale, -cos_outer * scale, -1.0f, light.shadow_depth_bias},
                 {light.shadow_normal_bias * kSqrt2 * spread, light.shadow_map_near_z,
                  s.volumetric ? 1.0f : 0.0f, 0.0f}};
    if (light.shadows_enabled && seen(s.position, light.range, s.layers)) {
      if (plan_.spot_maps < kMaxSpotShadows) {
        std::uint32_t map = plan_.spot_maps++;
        gpu.spot_shadow.z = static_cast<float>(map);
        glm::mat4 clip = spot_shadow_clip_from_world(s.position, direction, light.outer_angle,
                                                     std::max(light.shadow_map_near_z, 1e-3f));
        std::uint32_t tile = map % kTilesPerPage;
        // The look-up goes straight to the tile, while the view below gets the matrix without the
        // tile, because its casters are culled against the map's own frustum. Map 6 lies on page
        // 1, tile 2.
        plan_.shadow_lookups.spot[map].from_world = page_from_tile(tile) * clip;
        add_shadow_view(ShadowKind::Spot, map / kTilesPerPage, tile, clip, s.layers);
      } else {
        warn_once(warned_spot_, "spot lights", kMaxSpotShadows);
      }
    }
    plan_.lights.push_back(gpu);
    // Copied only after spot_shadow.z is final, so the entry at the map's index holds the same
    // light as the list.
    if (gpu.spot_shadow.z >= 0.0f)
      plan_.shadow_lookups.spot[static_cast<std::uint32_t>(gpu.spot_shadow.z)].light = gpu;
    ClusterLight shape{s.position, light.range};
    shape.spot = true;
    if (gpu.spot_shadow.z >= 0.0f) shape.part = ClusterPart::ShadowedSpot;
    shape.direction = direction;
    shape.cos_outer = cos_outer;
    shape.sin_outer = std::sin(light.outer_angle);
    local_lights_.push_back({shape, s.layers});
  }
}

// Fills the view at `index` and appends to the lists all views share, noting where its own part
// starts. Views must be planned in index order, because gpu_views grows by one per call.
void FramePlanner::plan_view(const RenderFrame& frame, const PlanCamera& camera,
                             std::uint32_t index) {
  const CameraView& view = *camera.view;
  float width = static_cast<float>(camera.size.width);
  float height = static_cast<float>(std::max(camera.size.height, 1u));
  float aspect = width / height;
  glm::mat4 view_from_world = glm::inverse(view.world_from_view);
  glm::mat4 clip = clip_from_view(view.camera.projection, aspect, height) * view_from_world;
  PlannedView& planned = plan_.views[index];
  planned.camera = &view;
  planned.clip_from_world = clip;
  // plan_.views is resized and not cleared between frames, so last frame's batches are still here.
  planned.batches.opaque.clear();
  planned.batches.transparent.clear();
  batch_view(plan_.items, frusta_[index], view_from_world, view.layers, plan_.draw_instances,
             planned.batches);

  // The point and spot lights this camera's layers share, binned into its clusters.
  view_lights_.clear();
  view_light_ids_.clear();
  planned.features = view.environment_light ? kFeatureEnvironment : 0u;
  for (std::size_t i = 0; i < local_lights_.size(); ++i) {
    if (!local_lights_[i].layers.intersects(view.layers)) continue;
    ClusterLight light = local_lights_[i].shape;
    if (light.part == ClusterPart::ShadowedSpot) planned.features |= kFeatureShadowedSpot;
    if (light.part == ClusterPart::ShadowedPoint) planned.features |= kFeatureShadowedPoint;
    // With w = 1 the position takes the camera's translation; with w = 0 the direction below is
    // only turned.
    light.position = glm::vec3(view_from_world * glm::vec4(light.position, 1.0f));
    light.direction = glm::vec3(view_from_world * glm::vec4(light.direction, 0.0f));
    view_lights_.push_back(light);
    // Spots with shadows are listed by their map (scene.glsl).
    view_light_ids_.push_back(light.part == ClusterPart::ShadowedSpot
                                  ? static_cast<std::uint32_t>(plan_.lights[i].spot_shadow.z)
                                  : static_cast<std::uint32_t>(i));
  }
  ClusterProjection projection = ClusterProjection::of(view.camera.projection, aspect, height);
  // Each cluster takes two words, so 200 words already present put this view's first cluster at
  // 100.
  auto first_cluster = static_cast<std::uint32_t>(plan_.cluster_words.size() / 2);
  clusters_.assign(projection, view_lights_, view_light_ids_, plan_.cluster_words,
                   plan_.cluster_lights);

  // Cascades are fitted to one camera, so each view adds its own entries for the directional
  // lights it shares layers with.
  auto first_directional = static_cast<std::uint32_t>(plan_.directional_lights.size());
  // Its shadowed lights take pages one after another, from the first.
  std::uint32_t shadowed_directional = 0;
  planned.first_directional_page = 0;
  std::uint32_t directional_size = map_size(frame.shadow_maps.directional_size);
  for (const DirectionalLightView& d : frame.directional_lights) {
    if (!d.layers.intersects(view.layers)) continue;
    GpuDirectionalLight gpu{};
    glm::vec3 direction = glm::normalize(d.direction);
    gpu.direction_cascades = glm::vec4(direction, 0.0f);
    gpu.color_layer = glm::vec4(glm::vec3(d.light.color) * d.light.illuminance, 0.0f);
    gpu.bias = glm::vec4(0.0f, d.volumetric ? 1.0f : 0.0f, 0.0f, 0.0f);
    if (d.light.shadows_enabled) {
      // Pages are counted over all cameras: a light with shadows seen by two cameras takes two.
      if (plan_.directional_pages < kMaxDirectionalShadowPages) {
        casters_.clear();
        // There is no test against the camera's frustum here, since an object outside the view can
        // still throw its shadow into it.
        for (const DrawItem& item : plan_.items) {
          if (item.alpha_mode != 2 && item.layers.intersects(d.layers))
            casters_.push_back(item.bounds);
        }
        std::vector<ShadowCascade> cascades =
            directional_cascades(d.cascades, view.world_from_view, view.camera.projection, aspect,
                                 height, direction, directional_size, casters_);
        std::uint32_t page = plan_.directional_pages++;
        // Nothing else takes pages while this view is planned, so its pages are consecutive and
        // the first one and a count describe them.
        if (shadowed_directional == 0) planned.first_directional_page = page;
        ++shadowed_directional;
        gpu.direction_cascades.w = static_cast<float>(cascades.size());
        gpu.color_layer.w = static_cast<float>(page);
        plan_.shadow_lookups.directional[page] = directional_shadow_lookup(
            cascades, direction, glm::vec3(gpu.color_layer), d.light.shadow_depth_bias,
            d.light.shadow_normal_bias * kSqrt2);
        for (std::size_t c = 0; c < cascades.size(); ++c) {
          auto tile = static_cast<std::uint32_t>(c);
          add_shadow_view(ShadowKind::Directional, page, tile, cascades[c].clip_from_world,
                          d.layers);
        }
      } else {
        warn_once(warned_directional_, "directional lights", kMaxDirectionalShadowPages);
      }
    }
    plan_.directional_lights.push_back(gpu);
  }

  // Those without shadows first: the shader loops over the two apart.
  auto view_directional = plan_.directional_lights.begin() + first_directional;
  // Stable, so the shadowed lights stay in the order of their pages: shadowed A, plain B, shadowed
  // C becomes B, A, C.
  auto shadowed_begin = std::stable_partition(
      view_directional, plan_.directional_lights.end(),
      [](const GpuDirectionalLight& light) { return light.direction_cascades.w == 0.0f; });
  auto plain_directional = static_cast<std::uint32_t>(shadowed_begin - view_directional);
  planned.features |= shadowed_directional << kFeatureDirectionalShadowShift;
  if (plain_directional > 0) planned.features |= kFeaturePlainDirectional;

  GpuView gpu;
  gpu.clip_from_world = clip;
  gpu.view_z_row = z_row(view_from_world);
  gpu.position_exposure = glm::vec4(glm::vec3(view.world_from_view[3]),
                                    exposure_from_ev100(view.camera.exposure_ev100));
  // A pixel position times the first two parts gives its cluster column and row: x = width maps to
  // kClusterTilesX.
  gpu.cluster_scale = glm::vec4(kClusterTilesX / width, kClusterTilesY / height,
                                projection.slice_scale(), projection.slice_bias());
  // The two counts share one word, plain lights in the low 16 bits: 2 plain and 1 shadowed give
  // 65538.
  gpu.cluster_info = glm::uvec4(first_cluster, projection.orthographic ? 1u : 0u, first_directional,
                                plain_directional | shadowed_directional << 16);
  plan_.gpu_views.push_back(gpu);
}

// The result refers to the planner's own plan and is overwritten by the next call.
const FramePlan& FramePlanner::plan(const RenderFrame& frame, const RenderAssets& assets,
                                    const std::vector<PlanCamera>& cameras) {
  plan_.items.clear();
  plan_.instances.clear();
  plan_.draw_instances.clear();
  plan_.gpu_views.clear();
  plan_.lights.clear();
  plan_.cluster_words.clear();
  plan_.cluster_lights.clear();
  plan_.directional_lights.clear();

  plan_.shadow_views.clear();
  plan_.shadow_batches.clear();
  // The shadow look-ups are not cleared: entries at or past these counts may hold data of earlier
  // frames.
  plan_.directional_pages = plan_.spot_maps = plan_.point_cubes = 0;
  plan_.gizmo_vertices.clear();
  plan_.gizmos.clear();
  local_lights_.clear();
  frusta_.clear();

  resolve_draws(frame, assets);
  // Items of one batch side by side: every filtered list keeps them grouped.
  std::stable_sort(plan_.items.begin(), plan_.items.end(),
                   [](const DrawItem& a, const DrawItem& b) { return a.batch_key < b.batch_key; });
  // These frusta must be ready before the local lights, whose shadow maps depend on being seen by
  // a camera.
  for (const PlanCamera& camera : cameras) {
    float aspect = static_cast<float>(camera.size.width) /
                   static_cast<float>(std::max(camera.size.height, 1u));
    glm::mat4 clip = clip_from_view(camera.view->camera.projection, aspect,
                                    static_cast<float>(camera.size.height)) *
                     glm::inverse(camera.view->world_from_view);
    frusta_.push_back(Frustum::from_clip(clip));
  }
  plan_.ambient = glm::vec4(glm::vec3(frame.ambient.color) * frame.ambient.brightness, 0.0f);
  plan_local_lights(frame, cameras);
  // Sized before the loop, since each plan_view call writes its element by index; elements that
  // remain keep their batch storage.
  plan_.views.resize(cameras.size());
  for (std::size_t i = 0; i < cameras.size(); ++i)
    plan_view(frame, cameras[i], static_cast<std::uint32_t>(i));

  for (const GizmoLines& lines : frame.gizmos) {
    // A missing or empty group adds no range, so each range has at least one vertex.
    if (!lines.vertices || lines.vertices->empty()) continue;
    auto first = static_cast<std::uint32_t>(plan_.gizmo_vertices.size());
    plan_.gizmo_vertices.insert(plan_.gizmo_vertices.end(), lines.vertices->begin(),
                                lines.vertices->end());
    plan_.gizmos.push_back(
        {lines.config, first, static_cast<std::uint32_t>(lines.vertices->size())});
  }
  return plan_;
}

}  // namespace engine::render::vk
