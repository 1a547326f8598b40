#pragma once

#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/render/camera.hpp"
#include "engine/render/draw2d.hpp"
#include "engine/render/exposure.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/image.hpp"
#include "engine/render/lights.hpp"
#include "engine/render/material.hpp"
#include "engine/render/material2d.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/skybox.hpp"
#include "engine/render/visibility.hpp"
#include "engine/render/volumetric_fog.hpp"

// One frame as the renderer sees it: plain values copied out of the world, so drawing never reads
// the world and tests can drive the renderer without one.

namespace engine::render {

struct CameraView {
  Camera3d camera;
  glm::mat4 world_from_view{1.0f};
  RenderLayers layers;
  std::optional<Skybox> skybox;
  std::optional<GeneratedEnvironmentMapLight> environment_light;
  std::optional<AutoExposure> auto_exposure;
  std::optional<VolumetricFog> volumetric_fog;
};

struct MeshDraw {
  AssetId<Mesh> mesh;
  AssetId<StandardMaterial> material;
  glm::mat4 world_from_local{1.0f};
  RenderLayers layers;
};

struct Camera2dView {
  Camera2d camera;
  glm::mat4 world_from_view{1.0f};
  RenderLayers layers;
};

struct Mesh2dDraw {
  AssetId<Mesh> mesh;
  AssetId<Material2d> material;
  glm::mat4 world_from_local{1.0f};
  RenderLayers layers;
};

// `volumetric`: the light's entity carries `VolumetricLight`, so it lights fog volumes.
struct PointLightView {
  PointLight light;
  glm::vec3 position{0.0f};
  RenderLayers layers;
  bool volumetric = false;
};

struct SpotLightView {
  SpotLight light;
  glm::vec3 position{0.0f};
  glm::vec3 direction{0.0f, 0.0f, -1.0f};
  RenderLayers layers;
  bool volumetric = false;
};

struct DirectionalLightView {
  DirectionalLight light;
  glm::vec3 direction{0.0f, 0.0f, -1.0f};
  RenderLayers layers;
  CascadeShadowConfig cascades;
  bool volumetric = false;
};

struct FogVolumeView {
  FogVolume volume;
  glm::mat4 world_from_local{1.0f};
  RenderLayers layers;
};

/// One particle as drawn: a camera-facing square of edge `size` at `position`, linear RGBA.
struct ParticleQuad {
  glm::vec3 position{0.0f};
  float size = 0.0f;
  glm::vec4 color{1.0f};
};

/// The particles of one playing effect, drawn with `texture` (white without one).
struct ParticleBatch {
  std::optional<AssetId<Image>> texture;
  RenderLayers layers;
  std::vector<ParticleQuad> quads;
};

/// One gizmo group's lines as it draws them this frame.
struct GizmoLines {
  GizmoConfig config;
  const std::vector<GizmoVertex>* vertices = nullptr;
};

struct RenderFrame {
  std::vector<CameraView> cameras;
  std::vector<MeshDraw> meshes;
  AmbientLight ambient;
  std::vector<PointLightView> point_lights;
  std::vector<SpotLightView> spot_lights;
  std::vector<DirectionalLightView> directional_lights;
  ShadowMapSettings shadow_maps;
  std::vector<GizmoLines> gizmos;
  std::vector<Camera2dView> cameras_2d;
  std::vector<Mesh2dDraw> meshes_2d;
  /// Logical pixels per physical one is 1 / scale_factor; 2D cameras use logical pixels.
  float scale_factor = 1.0f;
  const Draw2dList* draw2d = nullptr;
  std::vector<FogVolumeView> fog_volumes;
  std::vector<ParticleBatch> particles;
  /// Seconds since the last frame, for what adapts over time (exposure).
  float delta_seconds = 0.0f;
};

/// The asset collections a frame's handles point into.
struct RenderAssets {
  const Assets<Mesh>* meshes = nullptr;
  const Assets<StandardMaterial>* materials = nullptr;
  const Assets<Image>* images = nullptr;
  const Assets<Material2d>* materials_2d = nullptr;
  const FragmentShaders* shaders = nullptr;
};

}  // namespace engine::render
