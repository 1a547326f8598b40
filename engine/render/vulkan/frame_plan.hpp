#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "engine/render/frame.hpp"
#include "engine/render/light_clusters.hpp"
#include "engine/render/shadow_projections.hpp"
#include "engine/render/vulkan/draw_batches.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

// What the GPU reads from the frame, mirroring the structs of scene.glsl.

struct GpuView {
  glm::mat4 clip_from_world;
  glm::vec4 view_z_row;
  glm::vec4 position_exposure;
  glm::vec4 cluster_scale;
  glm::uvec4 cluster_info;
};

struct GpuInstance {
  glm::mat4 world_from_local;
};

struct GpuLight {
  glm::vec4 position_range;
  glm::vec4 color_radius;
  glm::vec4 direction_kind;
  glm::vec4 spot_shadow;
  glm::vec4 shadow;
};

struct GpuDirectionalLight {
  glm::vec4 direction_cascades;
  glm::vec4 color_layer;
  glm::vec4 bias;
};

struct GpuDirectionalShadow {
  glm::vec4 direction_bias;
  glm::vec4 color_cascades;
  glm::vec4 axis_x;
  glm::vec4 axis_y;
  glm::vec4 cascade_far;
  glm::vec4 cascade_scale[kMaxCascades];
  glm::vec4 cascade_offset[kMaxCascades];
};

/// Most shadow maps of each kind; lights beyond them shine without shadows (logged once).
inline constexpr std::uint32_t kMaxDirectionalShadowPages = 4;
inline constexpr std::uint32_t kMaxSpotShadows = 16;
inline constexpr std::uint32_t kMaxPointShadows = 8;

struct GpuSpotShadow {
  GpuLight light;
  glm::mat4 from_world;
};

/// The uniform buffer of the shadow look-ups (`ShadowLookups`, std140).
struct GpuShadowLookups {
  GpuDirectionalShadow directional[kMaxDirectionalShadowPages];
  GpuSpotShadow spot[kMaxSpotShadows];
};

enum class ShadowKind : std::uint8_t { Directional, Spot, Point };

/// Directional cascades and spot maps are tiles, two by two, of square pages (array layers):
/// one drawing pass fills a page. A directional light's cascades share a page, tile i cascade i;
/// spot map k is tile k % 4 of page k / 4.
inline constexpr std::uint32_t kTilesPerPage = 4;

/// Where tile `tile` of a page lies in the page's normalised device coordinates: the tile's own
/// range (-1 to 1) halved and moved to its quarter.
glm::mat4 page_from_tile(std::uint32_t tile);

/// The look-up of a directional light shining along `direction` (unit) for cascades drawn on page
/// tiles 0, 1, ...: every cascade's projection is the same frame of axes scaled and moved, so the
/// shader takes a point into that frame once and picks a scale and offset.
GpuDirectionalShadow directional_shadow_lookup(std::span<const ShadowCascade> cascades,
                                               glm::vec3 direction, glm::vec3 color,
                                               float depth_bias, float normal_bias);

/// One map to draw, with its casters: `batch_count` entries of the plan's shadow batches from
/// `first_batch`. Views of one page follow each other.
struct ShadowView {
  ShadowKind kind;
  std::uint32_t layer;  ///< page, or for a point light cube index * 6 + face
  std::uint32_t tile;   ///< tile of the page (0 for cube faces, which fill their layer)
  glm::mat4 clip_from_world;
  std::uint32_t first_batch;
  std::uint32_t batch_count;
  /// A digest of everything the map's depth depends on (its projection, its casters' meshes,
  /// cut-outs and places): a map drawn with the same digest is still right.
  std::uint64_t content;
};

/// A camera to draw, and the size of what it draws into.
struct PlanCamera {
  const CameraView* view;
  VkExtent2D size;
};

/// A camera's share of the plan; its index is its view's index on the GPU.
struct PlannedView {
  const CameraView* camera;
  glm::mat4 clip_from_world;
  ViewBatches batches;
  std::uint32_t features;                ///< the `MeshFeature`s its lights and environment need
  std::uint32_t first_directional_page;  ///< of its directional lights with shadows
};

/// One gizmo group's lines: `count` vertices of the plan's gizmo vertices from `first`.
struct GizmoRange {
  GizmoConfig config;
  std::uint32_t first;
  std::uint32_t count;
};

/// Everything a frame draws, worked out on the CPU before recording: resolved draws, per camera
/// its visible batches, light clusters and directional lights, the shadow maps to draw, and the
/// data the shaders read.
struct FramePlan {
  std::vector<DrawItem> items;
  std::vector<GpuInstance> instances;
  std::vector<std::uint32_t> draw_instances;
  std::vector<PlannedView> views;
  std::vector<GpuView> gpu_views;
  glm::vec4 ambient{0.0f};
  std::vector<GpuLight> lights;
  std::vector<std::uint32_t> cluster_words;
  std::vector<std::uint32_t> cluster_lights;
  std::vector<GpuDirectionalLight> directional_lights;
  GpuShadowLookups shadow_lookups{};
  std::vector<ShadowView> shadow_views;
  std::vector<DrawBatch> shadow_batches;
  std::uint32_t directional_pages = 0;
  std::uint32_t spot_maps = 0;
  std::uint32_t point_cubes = 0;
  std::vector<GizmoVertex> gizmo_vertices;
  std::vector<GizmoRange> gizmos;
};

/// Builds a `FramePlan` each frame, keeping its buffers and the cluster boxes between frames.
class FramePlanner {
 public:
  explicit FramePlanner(GpuAssets& assets) : assets_(assets) {}

  const FramePlan& plan(const RenderFrame& frame, const RenderAssets& assets,
                        const std::vector<PlanCamera>& cameras);

 private:
  void resolve_draws(const RenderFrame& frame, const RenderAssets& assets);
  void plan_local_lights(const RenderFrame& frame, const std::vector<PlanCamera>& cameras);
  void plan_view(const RenderFrame& frame, const PlanCamera& camera, std::uint32_t index);
  void add_shadow_view(ShadowKind kind, std::uint32_t layer, std::uint32_t tile,
                       const glm::mat4& clip_from_world, RenderLayers layers);
  void warn_once(bool& warned, const char* what, std::uint32_t limit);

  GpuAssets& assets_;
  FramePlan plan_;
  LightClusters clusters_;
  /// A point or spot light of the plan in the world, as the clustering needs it.
  struct LocalLight {
    ClusterLight shape;  ///< in world space
    RenderLayers layers;
  };
  std::vector<LocalLight> local_lights_;  // parallel to the plan's lights
  std::vector<Frustum> frusta_;           // per camera
  std::vector<ClusterLight> view_lights_;
  std::vector<std::uint32_t> view_light_ids_;
  std::vector<Sphere> casters_;
  bool warned_directional_ = false;
  bool warned_spot_ = false;
  bool warned_point_ = false;
};

}  // namespace engine::render::vk
