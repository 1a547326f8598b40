#include "engine/render/vulkan/scene_data.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>

namespace engine::render::vk {
namespace {

struct GpuLight {
  glm::vec4 position_range;
  glm::vec4 color;
  glm::vec4 direction_kind;
  glm::vec4 spot_radius;
};

struct GpuInstance {
  glm::mat4 world_from_local;
  glm::mat4 normal_from_local;
};

}  // namespace

SceneData::SceneData(const Context& context, Pipelines& pipelines, GpuAssets& assets)
    : context_(context), assets_(assets) {
  set_ = assets.allocate_set(pipelines.scene_set_layout);
}

SceneData::~SceneData() {
  for (Buffer* buffer : {&views_, &lights_, &instances_}) destroy_buffer(context_, *buffer);
}

std::vector<PreparedDraw> SceneData::prepare_draws(const RenderFrame& frame,
                                                   const RenderAssets& assets) {
  std::vector<PreparedDraw> draws;
  std::vector<GpuInstance> instance_data;
  if (assets.meshes && assets.materials) {
    for (const MeshDraw& draw : frame.meshes) {
      const StandardMaterial* material = assets.materials->get(draw.material);
      if (!material) continue;
      const GpuMesh* mesh = assets_.mesh(draw.mesh, *assets.meshes);
      if (!mesh) continue;
      VkDescriptorSet set = assets_.material_set(draw.material, *material, assets.images);
      auto index = static_cast<std::uint32_t>(instance_data.size());
      instance_data.push_back(
          {draw.world_from_local, glm::inverseTranspose(draw.world_from_local)});
      draws.push_back(
          {mesh, material, set, index, draw.layers, glm::vec3(draw.world_from_local[3])});
    }
  }
  ensure_buffer(context_, instances_,
                std::max<std::size_t>(instance_data.size(), 1) * sizeof(GpuInstance),
                VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
  if (!instance_data.empty())
    std::memcpy(instances_.mapped, instance_data.data(),
                instance_data.size() * sizeof(GpuInstance));
  return draws;
}

void SceneData::upload_lights(const RenderFrame& frame) {
  std::vector<GpuLight> list;
  for (const PointLightView& p : frame.point_lights) {
    glm::vec3 color = glm::vec3(p.light.color) * (p.light.intensity / (4.0f * 3.14159265f));
    list.push_back({{p.position, p.light.range},
                    {color, 0.0f},
                    {0.0f, 0.0f, 0.0f, 0.0f},
                    {0.0f, 0.0f, p.light.radius, 0.0f}});
  }
  for (const SpotLightView& s : frame.spot_lights) {
    glm::vec3 color = glm::vec3(s.light.color) * (s.light.intensity / (4.0f * 3.14159265f));
    float cos_outer = std::cos(s.light.outer_angle);
    float scale = 1.0f / std::max(std::cos(s.light.inner_angle) - cos_outer, 1e-4f);
    list.push_back({{s.position, s.light.range},
                    {color, 0.0f},
                    {glm::normalize(s.direction), 1.0f},
                    {scale, -cos_outer * scale, s.light.radius, 0.0f}});
  }
  for (const DirectionalLightView& d : frame.directional_lights) {
    glm::vec3 color = glm::vec3(d.light.color) * d.light.illuminance;
    list.push_back(
        {{0.0f, 0.0f, 0.0f, 0.0f}, {color, 0.0f}, {glm::normalize(d.direction), 2.0f}, {}});
  }
  std::size_t bytes = 32 + list.size() * sizeof(GpuLight);
  ensure_buffer(context_, lights_, bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
  auto* out = static_cast<char*>(lights_.mapped);
  glm::vec4 ambient = glm::vec4(glm::vec3(frame.ambient.color) * frame.ambient.brightness, 0.0f);
  std::uint32_t counts[4] = {static_cast<std::uint32_t>(list.size()), 0, 0, 0};
  std::memcpy(out, &ambient, 16);
  std::memcpy(out + 16, counts, 16);
  if (!list.empty()) std::memcpy(out + 32, list.data(), list.size() * sizeof(GpuLight));
}

void SceneData::upload_views(const std::vector<GpuView>& views) {
  ensure_buffer(context_, views_, std::max<std::size_t>(views.size(), 1) * sizeof(GpuView),
                VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
  if (!views.empty()) std::memcpy(views_.mapped, views.data(), views.size() * sizeof(GpuView));
}

void SceneData::write_set() {
  VkDescriptorBufferInfo infos[3] = {{views_.buffer, 0, VK_WHOLE_SIZE},
                                     {lights_.buffer, 0, VK_WHOLE_SIZE},
                                     {instances_.buffer, 0, VK_WHOLE_SIZE}};
  VkWriteDescriptorSet writes[3];
  for (std::uint32_t i = 0; i < 3; ++i) {
    writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[i].dstSet = set_;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    writes[i].pBufferInfo = &infos[i];
  }
  vkUpdateDescriptorSets(context_.device, 3, writes, 0, nullptr);
}

}  // namespace engine::render::vk
