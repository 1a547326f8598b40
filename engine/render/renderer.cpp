#include "engine/render/renderer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include <glm/common.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/mat3x3.hpp>

#include "engine/log/log.hpp"
#include "engine/render/projection.hpp"
#include "engine/render/vulkan/context.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"
#include "engine/render/vulkan/pass_2d.hpp"
#include "engine/render/vulkan/pipelines.hpp"
#include "engine/render/vulkan/swapchain.hpp"
#include "engine/render/vulkan/vk_check.hpp"

namespace engine::render {
namespace {

constexpr const char* kTarget = "engine::render";
constexpr VkFormat kHeadlessFormat = VK_FORMAT_R8G8B8A8_SRGB;
constexpr std::uint64_t kFenceTimeout = 10'000'000'000ull;

struct GpuView {
  glm::mat4 clip_from_world;
  glm::vec4 position_exposure;
};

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

/// The HDR colour and depth images of one camera target.
struct TargetImages {
  ImageHandle image;  ///< the render target it serves; unset for the window
  vk::GpuImage hdr;
  vk::GpuImage depth;
  VkDescriptorSet hdr_set = VK_NULL_HANDLE;
};

/// A mesh draw resolved to GPU objects.
struct PreparedDraw {
  const vk::GpuMesh* mesh;
  const StandardMaterial* material;
  VkDescriptorSet material_set;
  std::uint32_t instance;
  RenderLayers layers;
  glm::vec3 position;
};

void copy_color(float* out, glm::vec4 c) {
  std::memcpy(out, &c, sizeof(float) * 4);
}

std::uint32_t material_flags(const StandardMaterial& m) {
  std::uint32_t flags = 0;
  if (m.base_color_texture) flags |= 1u;
  if (m.metallic_roughness_texture) flags |= 2u;
  if (m.normal_map_texture) flags |= 4u;
  if (m.emissive_texture) flags |= 8u;
  if (m.unlit) flags |= 16u;
  if (m.alpha_mode.kind == AlphaModeKind::Mask) flags |= 32u;
  if (m.alpha_mode.kind == AlphaModeKind::Blend) flags |= 64u;
  if (m.double_sided) flags |= 128u;
  return flags;
}

VkCullModeFlags cull_mode(const StandardMaterial& m) {
  if (!m.cull_mode) return VK_CULL_MODE_NONE;
  return *m.cull_mode == Face::Back ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_FRONT_BIT;
}

}  // namespace

struct Renderer::Impl {
  RendererOptions options;
  std::unique_ptr<vk::Context> context;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  SurfaceSource surface_source;
  std::unique_ptr<vk::Pipelines> pipelines;
  std::unique_ptr<vk::GpuAssets> gpu_assets;

  VkCommandBuffer cmd = VK_NULL_HANDLE;
  VkFence fence = VK_NULL_HANDLE;
  VkSemaphore acquired = VK_NULL_HANDLE;
  std::unique_ptr<vk::Pass2d> pass_2d;
  vk::Buffer views, lights, instances;
  VkDescriptorSet scene_set = VK_NULL_HANDLE;

  vk::GpuImage offscreen;  // headless output
  vk::Swapchain swapchain;
  bool swapchain_dirty = false;
  VkExtent2D extent{};
  std::map<std::uint64_t, TargetImages> targets;  // 0: the window, else image index + 1
  bool frame_pending = false;

  ~Impl() {
    if (!context || context->device == VK_NULL_HANDLE) return;
    vkDeviceWaitIdle(context->device);
    for (auto& [key, target] : targets) destroy_target(target);
    for (vk::Buffer* buffer : {&views, &lights, &instances}) vk::destroy_buffer(*context, *buffer);
    pass_2d.reset();
    vk::destroy_image(*context, offscreen);
    vk::destroy_swapchain(*context, swapchain);
    if (fence != VK_NULL_HANDLE) vkDestroyFence(context->device, fence, nullptr);
    if (acquired != VK_NULL_HANDLE) vkDestroySemaphore(context->device, acquired, nullptr);
    gpu_assets.reset();
    pipelines.reset();
    if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(context->instance, surface, nullptr);
  }

  void destroy_target(TargetImages& target) {
    vk::destroy_image(*context, target.hdr);
    vk::destroy_image(*context, target.depth);
    target = {};
  }

  void init_common() {
    pipelines = std::make_unique<vk::Pipelines>(*context);
    gpu_assets = std::make_unique<vk::GpuAssets>(*context, *pipelines);
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = context->command_pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    vk::check(vkAllocateCommandBuffers(context->device, &alloc, &cmd), "vkAllocateCommandBuffers");
    VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    fence_info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    vk::check(vkCreateFence(context->device, &fence_info, nullptr, &fence), "vkCreateFence");
    VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    vk::check(vkCreateSemaphore(context->device, &semaphore, nullptr, &acquired),
              "vkCreateSemaphore");
    scene_set = gpu_assets->allocate_set(pipelines->scene_set_layout);
    pass_2d = std::make_unique<vk::Pass2d>(*context, *pipelines, *gpu_assets);
  }

  void create_offscreen(VkExtent2D size) {
    vk::destroy_image(*context, offscreen);
    extent = size;
    offscreen =
        vk::create_image(*context, size, kHeadlessFormat,
                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  }

  void rebuild_swapchain() {
    vkDeviceWaitIdle(context->device);
    auto [w, h] = surface_source.drawable_size();
    swapchain = vk::create_swapchain(*context, surface, {w, h}, options.vsync, swapchain);
    extent = swapchain.extent;
    swapchain_dirty = false;
  }

  /// After a failed frame: an acquired image may hold the semaphore, so both are made anew.
  void recover() {
    vkDeviceWaitIdle(context->device);
    if (surface == VK_NULL_HANDLE) return;
    vkDestroySemaphore(context->device, acquired, nullptr);
    acquired = VK_NULL_HANDLE;
    VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    vk::check(vkCreateSemaphore(context->device, &semaphore, nullptr, &acquired),
              "vkCreateSemaphore");
    swapchain_dirty = true;
  }

  void wait_frame() {
    vk::check(vkWaitForFences(context->device, 1, &fence, VK_TRUE, kFenceTimeout),
              "vkWaitForFences");
  }

  TargetImages& target_images(std::uint64_t key, ImageHandle image, VkExtent2D size) {
    TargetImages& target = targets[key];
    if (target.hdr.image != VK_NULL_HANDLE && target.hdr.extent.width == size.width &&
        target.hdr.extent.height == size.height && target.image == image) {
      return target;
    }
    VkDescriptorSet set = target.hdr_set;
    destroy_target(target);
    target.image = image;
    target.hdr = vk::create_image(*context, size, vk::kHdrFormat,
                                  VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    target.depth =
        vk::create_image(*context, size, vk::kDepthFormat,
                         VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_IMAGE_ASPECT_DEPTH_BIT);
    target.hdr_set =
        set != VK_NULL_HANDLE ? set : gpu_assets->allocate_set(pipelines->texture_set_layout);
    ImageSampler clamp;
    clamp.address_u = clamp.address_v = AddressMode::ClampToEdge;
    gpu_assets->write_texture_set(target.hdr_set, target.hdr.view, gpu_assets->sampler(clamp));
    return target;
  }

  void write_scene_set() {
    VkDescriptorBufferInfo infos[3] = {{views.buffer, 0, VK_WHOLE_SIZE},
                                       {lights.buffer, 0, VK_WHOLE_SIZE},
                                       {instances.buffer, 0, VK_WHOLE_SIZE}};
    VkWriteDescriptorSet writes[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
      writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      writes[i].dstSet = scene_set;
      writes[i].dstBinding = i;
      writes[i].descriptorCount = 1;
      writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
      writes[i].pBufferInfo = &infos[i];
    }
    vkUpdateDescriptorSets(context->device, 3, writes, 0, nullptr);
  }

  void fill_lights(const RenderFrame& frame) {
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
    vk::ensure_buffer(*context, lights, bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    auto* out = static_cast<char*>(lights.mapped);
    glm::vec4 ambient = glm::vec4(glm::vec3(frame.ambient.color) * frame.ambient.brightness, 0.0f);
    std::uint32_t counts[4] = {static_cast<std::uint32_t>(list.size()), 0, 0, 0};
    std::memcpy(out, &ambient, 16);
    std::memcpy(out + 16, counts, 16);
    if (!list.empty()) std::memcpy(out + 32, list.data(), list.size() * sizeof(GpuLight));
  }

  std::vector<PreparedDraw> prepare_draws(const RenderFrame& frame, const RenderAssets& assets) {
    std::vector<PreparedDraw> draws;
    std::vector<GpuInstance> instance_data;
    if (assets.meshes && assets.materials) {
      for (const MeshDraw& draw : frame.meshes) {
        const StandardMaterial* material = assets.materials->get(draw.material);
        if (!material) continue;
        const vk::GpuMesh* mesh = gpu_assets->mesh(draw.mesh, *assets.meshes);
        if (!mesh) continue;
        VkDescriptorSet set = gpu_assets->material_set(draw.material, *material, assets.images);
        auto index = static_cast<std::uint32_t>(instance_data.size());
        instance_data.push_back(
            {draw.world_from_local, glm::inverseTranspose(draw.world_from_local)});
        draws.push_back(
            {mesh, material, set, index, draw.layers, glm::vec3(draw.world_from_local[3])});
      }
    }
    vk::ensure_buffer(*context, instances,
                      std::max<std::size_t>(instance_data.size(), 1) * sizeof(GpuInstance),
                      VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    if (!instance_data.empty())
      std::memcpy(instances.mapped, instance_data.data(),
                  instance_data.size() * sizeof(GpuInstance));
    return draws;
  }

  void draw_meshes(const std::vector<PreparedDraw>& draws, const CameraView& camera,
                   std::uint32_t view_index, const glm::mat4& view_from_world) {
    std::vector<const PreparedDraw*> opaque, blended;
    for (const PreparedDraw& d : draws) {
      if (!d.layers.intersects(camera.layers)) continue;
      (d.material->alpha_mode.kind == AlphaModeKind::Blend ? blended : opaque).push_back(&d);
    }
    // Blended surfaces go back to front so nearer ones cover farther ones.
    std::sort(blended.begin(), blended.end(), [&](const PreparedDraw* a, const PreparedDraw* b) {
      return (view_from_world * glm::vec4(a->position, 1.0f)).z <
             (view_from_world * glm::vec4(b->position, 1.0f)).z;
    });
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines->mesh_layout, 0, 1,
                            &scene_set, 0, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      const auto& list = pass == 0 ? opaque : blended;
      if (list.empty()) continue;
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS,
                        pass == 0 ? pipelines->mesh_opaque : pipelines->mesh_blend);
      for (const PreparedDraw* d : list) {
        const StandardMaterial& m = *d->material;
        vk::DrawConstants constants{};
        constants.view_flags[0] = view_index;
        constants.view_flags[1] = material_flags(m);
        copy_color(constants.base_color, m.base_color);
        copy_color(constants.emissive, m.emissive);
        copy_color(constants.params,
                   {m.metallic, m.perceptual_roughness, m.alpha_mode.cutoff, m.reflectance});
        copy_color(constants.uv_row0,
                   {m.uv_transform[0][0], m.uv_transform[1][0], m.uv_transform[2][0], 0.0f});
        copy_color(constants.uv_row1,
                   {m.uv_transform[0][1], m.uv_transform[1][1], m.uv_transform[2][1], 0.0f});
        vkCmdPushConstants(cmd, pipelines->mesh_layout,
                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           sizeof(constants), &constants);
        vkCmdSetCullMode(cmd, cull_mode(m));
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines->mesh_layout, 1, 1,
                                &d->material_set, 0, nullptr);
        VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cmd, 0, 1, &d->mesh->vertices.buffer, &offset);
        vkCmdBindIndexBuffer(cmd, d->mesh->indices.buffer, 0, VK_INDEX_TYPE_UINT32);
        vkCmdDrawIndexed(cmd, d->mesh->index_count, 1, 0, 0, d->instance);
      }
    }
  }

  void tonemap(TargetImages& target, vk::GpuImage& output, Tonemapping mode, bool encode_srgb) {
    vk::transition(cmd, target.hdr, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    vk::begin_color_pass(cmd, output, std::nullopt, nullptr);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines->tonemap(output.format));
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines->tonemap_layout, 0, 1,
                            &target.hdr_set, 0, nullptr);
    std::uint32_t settings[2] = {static_cast<std::uint32_t>(mode), encode_srgb ? 1u : 0u};
    vkCmdPushConstants(cmd, pipelines->tonemap_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                       sizeof(settings), settings);
    vkCmdDraw(cmd, 3, 1, 0, 0);
    vkCmdEndRendering(cmd);
  }

  void render(const RenderFrame& frame, const RenderAssets& assets) {
    wait_frame();
    std::uint32_t image_index = 0;
    vk::GpuImage* window_output = &offscreen;
    bool encode_srgb = false;
    if (surface != VK_NULL_HANDLE) {
      auto [w, h] = surface_source.drawable_size();
      if (w == 0 || h == 0) return;  // minimised: nothing to present
      if (swapchain_dirty || w != extent.width || h != extent.height) rebuild_swapchain();
      VkResult acquired_result =
          vkAcquireNextImageKHR(context->device, swapchain.swapchain, kFenceTimeout, acquired,
                                VK_NULL_HANDLE, &image_index);
      if (acquired_result == VK_ERROR_OUT_OF_DATE_KHR) {
        swapchain_dirty = true;
        return;
      }
      if (acquired_result != VK_SUBOPTIMAL_KHR) vk::check(acquired_result, "vkAcquireNextImageKHR");
      window_output = &swapchain.images[image_index];
      window_output->layout = VK_IMAGE_LAYOUT_UNDEFINED;
      encode_srgb = swapchain.needs_srgb_encoding;
    }
    gpu_assets->collect(assets.meshes, assets.images);
    // HDR images of render targets that no longer exist go with them.
    for (auto it = targets.begin(); it != targets.end();) {
      bool alive = it->first == 0 || (assets.images && assets.images->contains(it->second.image));
      if (alive) {
        ++it;
        continue;
      }
      if (it->second.hdr_set != VK_NULL_HANDLE) gpu_assets->free_set(it->second.hdr_set);
      destroy_target(it->second);
      it = targets.erase(it);
    }

    // Cameras in drawing order, each resolved to its output image.
    struct CameraJob {
      const CameraView* view;
      std::uint64_t key;
      vk::GpuImage* output;
      ImageHandle image;  // unset for the window
    };
    std::vector<CameraJob> jobs;
    std::vector<const CameraView*> ordered;
    for (const CameraView& c : frame.cameras) {
      if (c.camera.is_active) ordered.push_back(&c);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const CameraView* a, const CameraView* b) {
      return a->camera.order < b->camera.order;
    });
    for (const CameraView* c : ordered) {
      if (!c->camera.target.image) {
        jobs.push_back({c, 0, window_output});
        continue;
      }
      vk::GpuTexture* texture =
          assets.images ? gpu_assets->texture(*c->camera.target.image, *assets.images) : nullptr;
      const Image* image = assets.images ? assets.images->get(*c->camera.target.image) : nullptr;
      if (!texture || !image || !image->render_target) continue;
      jobs.push_back({c, std::uint64_t{c->camera.target.image->index} + 1, &texture->image,
                      *c->camera.target.image});
    }

    std::vector<PreparedDraw> draws = prepare_draws(frame, assets);
    fill_lights(frame);
    std::vector<GpuView> view_data;
    std::vector<glm::mat4> view_from_world;
    for (const CameraJob& job : jobs) {
      VkExtent2D size = job.output->extent;
      float aspect = static_cast<float>(size.width) / static_cast<float>(std::max(size.height, 1u));
      glm::mat4 view = glm::inverse(job.view->world_from_view);
      view_from_world.push_back(view);
      glm::mat4 clip =
          clip_from_view(job.view->camera.projection, aspect, static_cast<float>(size.height));
      view_data.push_back({clip * view,
                           {glm::vec3(job.view->world_from_view[3]),
                            exposure_from_ev100(job.view->camera.exposure_ev100)}});
    }
    vk::ensure_buffer(*context, views, std::max<std::size_t>(view_data.size(), 1) * sizeof(GpuView),
                      VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    if (!view_data.empty())
      std::memcpy(views.mapped, view_data.data(), view_data.size() * sizeof(GpuView));
    pass_2d->prepare(frame, *window_output, assets);
    write_scene_set();

    vk::check(vkResetCommandBuffer(cmd, 0), "vkResetCommandBuffer");
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vk::check(vkBeginCommandBuffer(cmd, &begin), "vkBeginCommandBuffer");

    // Cameras that share a target draw into one HDR image, which is then tone mapped once.
    struct TargetGroup {
      std::uint64_t key;
      vk::GpuImage* output;
      std::vector<std::size_t> jobs;
    };
    std::vector<TargetGroup> groups;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      auto group = std::find_if(groups.begin(), groups.end(),
                                [&](const TargetGroup& g) { return g.key == jobs[j].key; });
      if (group == groups.end())
        group = groups.insert(groups.end(), TargetGroup{jobs[j].key, jobs[j].output, {}});
      group->jobs.push_back(j);
    }
    bool window_drawn = false;
    for (TargetGroup& group : groups) {
      TargetImages& target =
          target_images(group.key, jobs[group.jobs.front()].image, group.output->extent);
      Tonemapping mode = Tonemapping::AcesFitted;
      for (std::size_t j : group.jobs) {
        const Camera3d& camera = jobs[j].view->camera;
        std::optional<glm::vec4> clear = camera.clear_color.color;
        if (!clear && j == group.jobs.front()) clear = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        vk::begin_color_pass(cmd, target.hdr, clear, &target.depth);
        draw_meshes(draws, *jobs[j].view, static_cast<std::uint32_t>(j), view_from_world[j]);
        vkCmdEndRendering(cmd);
        mode = camera.tonemapping;
      }
      bool is_window = group.key == 0;
      tonemap(target, *group.output, mode, is_window && encode_srgb);
      if (!is_window) vk::transition(cmd, *group.output, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
      window_drawn = window_drawn || is_window;
    }
    if (!window_drawn) {
      // No camera draws into the window: it shows black.
      vk::begin_color_pass(cmd, *window_output, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
      vkCmdEndRendering(cmd);
    }
    pass_2d->record(cmd);
    vk::transition(cmd, *window_output,
                   surface != VK_NULL_HANDLE ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR
                                             : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    vk::check(vkEndCommandBuffer(cmd), "vkEndCommandBuffer");

    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    if (surface != VK_NULL_HANDLE) {
      submit.waitSemaphoreCount = 1;
      submit.pWaitSemaphores = &acquired;
      submit.pWaitDstStageMask = &wait_stage;
      submit.signalSemaphoreCount = 1;
      submit.pSignalSemaphores = &swapchain.rendered[image_index];
    }
    // Reset only now: a frame that fails while recording leaves the fence signalled for the next.
    vk::check(vkResetFences(context->device, 1, &fence), "vkResetFences");
    vk::check(vkQueueSubmit(context->queue, 1, &submit, fence), "vkQueueSubmit");
    if (surface != VK_NULL_HANDLE) {
      VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
      present.waitSemaphoreCount = 1;
      present.pWaitSemaphores = &swapchain.rendered[image_index];
      present.swapchainCount = 1;
      present.pSwapchains = &swapchain.swapchain;
      present.pImageIndices = &image_index;
      VkResult presented = vkQueuePresentKHR(context->queue, &present);
      if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_SUBOPTIMAL_KHR) {
        swapchain_dirty = true;
      } else {
        vk::check(presented, "vkQueuePresentKHR");
      }
    }
    frame_pending = true;
  }
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;
Renderer::~Renderer() = default;

std::expected<Renderer, std::string> Renderer::create_headless(std::uint32_t width,
                                                               std::uint32_t height,
                                                               RendererOptions options) {
  if (width == 0 || height == 0 || width > 16384 || height > 16384) {
    return std::unexpected(fmt::format("invalid target size {}x{}", width, height));
  }
  try {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->context = std::make_unique<vk::Context>(std::vector<std::string>{}, options.validation);
    impl->context->select_device(VK_NULL_HANDLE);
    impl->init_common();
    impl->create_offscreen({width, height});
    return Renderer(std::move(impl));
  } catch (const vk::VulkanError& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<Renderer, std::string> Renderer::create_windowed(SurfaceSource source,
                                                               RendererOptions options) {
  try {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->surface_source = std::move(source);
    impl->context =
        std::make_unique<vk::Context>(impl->surface_source.instance_extensions, options.validation);
    std::uint64_t surface = impl->surface_source.create_surface(impl->context->instance);
    if (surface == 0) return std::unexpected(std::string("the window gave no Vulkan surface"));
    impl->surface = reinterpret_cast<VkSurfaceKHR>(surface);
    impl->context->select_device(impl->surface);
    impl->init_common();
    impl->rebuild_swapchain();
    return Renderer(std::move(impl));
  } catch (const vk::VulkanError& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<void, std::string> Renderer::render(const RenderFrame& frame,
                                                  const RenderAssets& assets) {
  try {
    impl_->render(frame, assets);
    return {};
  } catch (const vk::VulkanError& e) {
    std::string error = e.what();
    try {
      impl_->recover();
    } catch (const vk::VulkanError& again) {
      error += fmt::format("; recovery failed: {}", again.what());
    }
    return std::unexpected(error);
  }
}

std::expected<void, std::string> Renderer::finish() {
  try {
    impl_->wait_frame();
    return {};
  } catch (const vk::VulkanError& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<std::vector<std::uint8_t>, std::string> Renderer::read_pixels() {
  if (impl_->surface != VK_NULL_HANDLE)
    return std::unexpected(std::string("read_pixels needs a headless renderer"));
  if (!impl_->frame_pending) return std::unexpected(std::string("no frame has been rendered"));
  try {
    vk::Context& context = *impl_->context;
    impl_->wait_frame();
    VkExtent2D size = impl_->offscreen.extent;
    std::size_t bytes = static_cast<std::size_t>(size.width) * size.height * 4;
    vk::Buffer readback = vk::create_buffer(context, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
    vk::submit_now(context, [&](VkCommandBuffer cmd) {
      VkBufferImageCopy region{};
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      region.imageExtent = {size.width, size.height, 1};
      vkCmdCopyImageToBuffer(cmd, impl_->offscreen.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             readback.buffer, 1, &region);
    });
    std::vector<std::uint8_t> pixels(bytes);
    std::memcpy(pixels.data(), readback.mapped, bytes);
    vk::destroy_buffer(context, readback);
    return pixels;
  } catch (const vk::VulkanError& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::uint32_t Renderer::width() const {
  return impl_->extent.width;
}
std::uint32_t Renderer::height() const {
  return impl_->extent.height;
}
const std::string& Renderer::device_name() const {
  return impl_->context->device_name;
}

void Renderer::resize(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return;
  if (impl_->surface != VK_NULL_HANDLE) {
    impl_->swapchain_dirty = true;
    return;
  }
  if (width == impl_->extent.width && height == impl_->extent.height) return;
  try {
    impl_->wait_frame();
    impl_->create_offscreen({width, height});
    impl_->frame_pending = false;
  } catch (const vk::VulkanError& e) {
    engine::log::error(kTarget, "Resizing the headless target failed: {}", e.what());
  }
}

void Renderer::set_vsync(bool vsync) {
  if (impl_->options.vsync == vsync) return;
  impl_->options.vsync = vsync;
  impl_->swapchain_dirty = true;
}

void use_software_driver_if_unset() {
  if (std::getenv("VK_ICD_FILENAMES") || std::getenv("VK_DRIVER_FILES")) return;
  for (const char* path :
       {"/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
        "/usr/share/vulkan/icd.d/lvp_icd.aarch64.json", "/usr/share/vulkan/icd.d/lvp_icd.json"}) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
      setenv("VK_ICD_FILENAMES", path, 0);
      setenv("VK_DRIVER_FILES", path, 0);
      return;
    }
  }
}

}  // namespace engine::render
