/*
 * Draws `RenderFrame`s with Vulkan into a window's swapchain or an offscreen image. `Renderer` is
 * a thin shell that forwards to `Impl` and turns the `VulkanError`s thrown there into error
 * strings. Each frame waits for its slot's fence, acquires an image, uploads the frame's data,
 * records shadow, camera, tone mapping and 2D passes into the slot's command buffer, submits it
 * and moves on to the other slot. Objects shared by both slots are replaced only after waiting for
 * all frames. A null `surface` means headless throughout.
 */
#include "engine/render/renderer.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <glm/matrix.hpp>

#include "engine/log/log.hpp"
#include "engine/render/projection.hpp"
#include "engine/render/vulkan/camera_targets.hpp"
#include "engine/render/vulkan/context.hpp"
#include "engine/render/vulkan/frame_plan.hpp"
#include "engine/render/vulkan/gpu_assets.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"
#include "engine/render/vulkan/pass_2d.hpp"
#include "engine/render/vulkan/pass_environment.hpp"
#include "engine/render/vulkan/pass_exposure.hpp"
#include "engine/render/vulkan/pass_fog.hpp"
#include "engine/render/vulkan/pass_gizmos.hpp"
#include "engine/render/vulkan/pass_opaque.hpp"
#include "engine/render/vulkan/pass_particles.hpp"
#include "engine/render/vulkan/pass_shadow.hpp"
#include "engine/render/vulkan/pass_sky.hpp"
#include "engine/render/vulkan/pass_tonemap.hpp"
#include "engine/render/vulkan/pass_transparent.hpp"
#include "engine/render/vulkan/pipelines.hpp"
#include "engine/render/vulkan/scene_data.hpp"
#include "engine/render/vulkan/shadow_maps.hpp"
#include "engine/render/vulkan/swapchain.hpp"
#include "engine/render/vulkan/vk_check.hpp"

namespace engine::render {
namespace {

constexpr const char* kTarget = "engine::render";
// Where the window's picture is drawn when its image cannot encode sRGB by itself.
constexpr VkFormat kEncodeSourceFormat = VK_FORMAT_R8G8B8A8_SRGB;
// A software GPU on a busy machine may spend many seconds on a frame whose shaders it compiles
// first; only a frame this late counts as lost.
constexpr std::uint64_t kFenceTimeout = 60'000'000'000ull;

}  // namespace

// Owns every Vulkan object of the renderer. A new one is empty: the create functions must make the
// context, then the surface if there is one, select a device, call `init_common` and finally make
// the output image or swapchain, since each step uses the one before.
struct Renderer::Impl {
  /// What one frame in flight owns: its commands, its synchronisation and its copies of the data
  /// the CPU writes each frame.
  struct FrameSlot {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    // Signalled while the GPU has nothing of this slot left to do. It guards the command buffer,
    // `scene` and `pass_2d` alike.
    VkFence fence = VK_NULL_HANDLE;
    // Signalled when the acquired window image may be drawn to; the slot's submission waits for
    // it. Unused when headless.
    VkSemaphore acquired = VK_NULL_HANDLE;
    std::unique_ptr<vk::SceneData> scene;
    std::unique_ptr<vk::Pass2d> pass_2d;
  };

  RendererOptions options;
  std::unique_ptr<vk::Context> context;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  SurfaceSource surface_source;
  std::unique_ptr<vk::Pipelines> pipelines;
  std::unique_ptr<vk::GpuAssets> gpu_assets;
  std::unique_ptr<vk::ShadowMaps> shadow_maps;
  std::unique_ptr<vk::CameraTargets> targets;
  std::unique_ptr<vk::FramePlanner> planner;
  std::unique_ptr<vk::ParticlePass> particles;
  std::unique_ptr<vk::SkyPass> sky;
  std::unique_ptr<vk::ExposurePass> exposure;
  std::unique_ptr<vk::FogPass> fog;
  std::unique_ptr<vk::EnvironmentLights> environment;
  // The CPU prepares one frame while the GPU draws the one before.
  std::array<FrameSlot, 2> slots;
  // The slot the next frame records into. It advances only after a successful submit, so a skipped
  // or failed recording uses the same slot again.
  std::size_t current = 0;
  std::size_t last_submitted = 0;

  vk::GpuImage offscreen;  // headless output
  // The window's picture before it is encoded into a window image without an sRGB format.
  vk::GpuImage encode_source;
  // Allocated once and rewritten whenever `encode_source` is replaced.
  VkDescriptorSet encode_set = VK_NULL_HANDLE;
  vk::Swapchain swapchain;
  // Asks the next `render` to rebuild the swapchain. Resizing, a vsync change, an out-of-date
  // result and recovery all just set this flag, so several requests cost one rebuild.
  bool swapchain_dirty = false;
  VkExtent2D extent{};
  // Whether a frame has been submitted since the output was made; `read_pixels` refuses without
  // one, and a headless resize clears it.
  bool frame_pending = false;

  ~Impl() {
    if (!context || context->device == VK_NULL_HANDLE) return;
    // Nothing may be destroyed while the GPU still uses it. After this the order runs from users
    // to what they use: targets and passes go before `gpu_assets` and `pipelines`, which they were
    // built with, and the swapchain goes before its surface. The context member outlives this
    // body.
    vkDeviceWaitIdle(context->device);
    targets.reset();
    for (FrameSlot& slot : slots) {
      slot.scene.reset();
      slot.pass_2d.reset();
      if (slot.fence != VK_NULL_HANDLE) vkDestroyFence(context->device, slot.fence, nullptr);
      if (slot.acquired != VK_NULL_HANDLE)
        vkDestroySemaphore(context->device, slot.acquired, nullptr);
    }
    shadow_maps.reset();
    particles.reset();
    sky.reset();
    exposure.reset();
    fog.reset();
    environment.reset();
    vk::destroy_image(*context, offscreen);
    vk::destroy_image(*context, encode_source);
    vk::destroy_swapchain(*context, swapchain);
    planner.reset();
    gpu_assets.reset();
    pipelines.reset();
    if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(context->instance, surface, nullptr);
  }

  VkSemaphore new_semaphore() {
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore semaphore;
    vk::check(vkCreateSemaphore(context->device, &info, nullptr, &semaphore), "vkCreateSemaphore");
    return semaphore;
  }

  void init_common() {
    pipelines = std::make_unique<vk::Pipelines>(*context);
    // Replacing what a frame in flight may read waits for the frames in flight first.
    auto wait_all = [this] { wait_all_frames(); };
    // The callback captures `this`, which stays valid when a `Renderer` is moved because only the
    // pointer to `Impl` changes hands. `gpu_assets` has to exist before the objects below, which
    // are given references to it.
    gpu_assets = std::make_unique<vk::GpuAssets>(*context, *pipelines, wait_all);
    shadow_maps = std::make_unique<vk::ShadowMaps>(*context, wait_all);
    targets = std::make_unique<vk::CameraTargets>(*context, *pipelines, *gpu_assets, wait_all);
    planner = std::make_unique<vk::FramePlanner>(*gpu_assets);
    particles = std::make_unique<vk::ParticlePass>(*context, *pipelines, *gpu_assets);
    sky = std::make_unique<vk::SkyPass>(*context, *pipelines);
    exposure = std::make_unique<vk::ExposurePass>(*context, *pipelines, *gpu_assets);
    fog = std::make_unique<vk::FogPass>(*context, *pipelines, *gpu_assets, wait_all);
    environment =
        std::make_unique<vk::EnvironmentLights>(*context, *pipelines, *gpu_assets, wait_all);
    for (FrameSlot& slot : slots) {
      VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
      alloc.commandPool = context->command_pool;
      alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
      alloc.commandBufferCount = 1;
      vk::check(vkAllocateCommandBuffers(context->device, &alloc, &slot.cmd),
                "vkAllocateCommandBuffers");
      VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
      // Starts signalled, so the first wait on a slot that never submitted anything returns at
      // once instead of running into the timeout.
      fence_info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
      vk::check(vkCreateFence(context->device, &fence_info, nullptr, &slot.fence), "vkCreateFence");
      slot.acquired = new_semaphore();
      slot.scene = std::make_unique<vk::SceneData>(*context, *pipelines, *gpu_assets);
      slot.pass_2d = std::make_unique<vk::Pass2d>(*context, *pipelines, *gpu_assets);
    }
  }

  void create_offscreen(VkExtent2D size) {
    // The old image goes at once, so callers must have waited for the frames in flight. The new
    // one needs transfer-source usage for `read_pixels`.
    vk::destroy_image(*context, offscreen);
    extent = size;
    offscreen = vk::create_image(
        *context, size,
        options.headless_srgb_format ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM,
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  }

  /// The image the window's picture is drawn into before encoding, at the window's size.
  vk::GpuImage& encode_source_for(VkExtent2D size) {
    if (encode_source.image != VK_NULL_HANDLE && encode_source.extent.width == size.width &&
        encode_source.extent.height == size.height)
      return encode_source;
    // The other slot's frame may still be sampling the old image through `encode_set`, and both
    // are about to change.
    wait_all_frames();
    vk::destroy_image(*context, encode_source);
    encode_source =
        vk::create_image(*context, size, kEncodeSourceFormat,
                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    if (encode_set == VK_NULL_HANDLE)
      encode_set = gpu_assets->allocate_set(pipelines->texture_set_layout);
    // Source and window image have the same size, so every pixel reads exactly one texel;
    // filtering could only blur the picture.
    ImageSampler exact;
    exact.address_u = exact.address_v = AddressMode::ClampToEdge;
    exact.mag_filter = exact.min_filter = FilterMode::Nearest;
    gpu_assets->write_texture_set(encode_set, encode_source.view, gpu_assets->sampler(exact));
    return encode_source;
  }

  void rebuild_swapchain() {
    // Waits for the whole device rather than the slots' fences, because a fence says nothing about
    // presentation, which may still be using the old images.
    vkDeviceWaitIdle(context->device);
    auto [w, h] = surface_source.drawable_size();
    swapchain = vk::create_swapchain(*context, surface, {w, h}, options.vsync, swapchain);
    // Takes the size the swapchain really got, which the surface's limits can make different from
    // the one asked for.
    extent = swapchain.extent;
    swapchain_dirty = false;
  }

  /// After a failed frame: an acquired image may hold a semaphore, so they are made anew, and the
  /// shadow maps may not hold what was recorded into them.
  void recover() {
    vkDeviceWaitIdle(context->device);
    shadow_maps->forget();
    // A headless renderer acquires no images, so its semaphores were never touched.
    if (surface == VK_NULL_HANDLE) return;
    for (FrameSlot& slot : slots) {
      vkDestroySemaphore(context->device, slot.acquired, nullptr);
      // Cleared before the replacement is made: if that throws, the destructor must not destroy
      // the old handle a second time.
      slot.acquired = VK_NULL_HANDLE;
      slot.acquired = new_semaphore();
    }
    swapchain_dirty = true;
  }

  // Leaves the fence signalled, so the same slot can be waited on any number of times before its
  // next submit.
  void wait_slot(const FrameSlot& slot) {
    vk::check(vkWaitForFences(context->device, 1, &slot.fence, VK_TRUE, kFenceTimeout),
              "vkWaitForFences");
  }

  void wait_all_frames() {
    for (const FrameSlot& slot : slots) wait_slot(slot);
  }

  /// A camera in drawing order, resolved to its output image.
  struct CameraJob {
    // Points into the `RenderFrame` being drawn, so jobs are meaningful only during that `render`
    // call.
    const CameraView* view;
    std::uint64_t key;  // the target: 0 the window, else the image's index + 1
    vk::GpuImage* output;
    AssetId<Image> image;  // unset for the window
  };

  // Kept between frames so a frame allocates nothing for them.
  std::vector<const CameraView*> ordered;
  std::vector<CameraJob> jobs;
  std::vector<vk::PlanCamera> plan_cameras;

  /// Fills `jobs`, in drawing order.
  void camera_jobs(const RenderFrame& frame, const RenderAssets& assets,
                   vk::GpuImage* window_output) {
    ordered.clear();
    for (const CameraView& c : frame.cameras) {
      if (c.camera.is_active) ordered.push_back(&c);
    }
    // Stable, so cameras of equal order keep their order in the frame: orders 1, 0, 1 draw as
    // second, first, third.
    std::stable_sort(ordered.begin(), ordered.end(), [](const CameraView* a, const CameraView* b) {
      return a->camera.order < b->camera.order;
    });
    jobs.clear();
    for (const CameraView* c : ordered) {
      if (!c->camera.target.image) {
        jobs.push_back({c, 0, window_output});
        continue;
      }
      vk::GpuTexture* texture =
          assets.images ? gpu_assets->texture(*c->camera.target.image, *assets.images) : nullptr;
      const Image* image = assets.images ? assets.images->get(*c->camera.target.image) : nullptr;
      // Skips a camera whose target is not available yet or was not made to be drawn into. Skipped
      // cameras get no job, and the plan is built from the jobs, so job and view indices still
      // match.
      if (!texture || !image || !image->render_target) continue;
      // Adding 1 keeps the image with index 0 apart from the window's key 0.
      jobs.push_back({c, std::uint64_t{c->camera.target.image->id().index} + 1, &texture->image,
                      *c->camera.target.image});
    }
  }

  /// Draws one camera into its target's HDR image, in this order: opaque meshes, then what is
  /// seen through gaps (the sky), fog volumes, then blended meshes and particles, then gizmos.
  void record_camera(VkCommandBuffer cmd, const FrameSlot& slot, const vk::FramePlan& plan,
                     std::uint32_t view_index, vk::TargetImages& target, bool first) {
    const vk::PlannedView& view = plan.views[view_index];
    std::optional<glm::vec4> clear = view.camera->camera.clear_color.color;
    // Without a clear colour of its own, the first camera of a target clears to black, since the
    // image still holds an older frame. Later cameras leave it unset and draw over what is there.
    if (!clear && first) clear = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    vk::MeshPassView mesh_view{cmd,        *pipelines,    slot.scene->set(),
                               view_index, view.features, view.first_directional_page};
    // Fog reads the depth of the opaque geometry, so the pass is broken around it.
    const bool fog_here = fog->wants(current, *view.camera);
    vk::begin_color_pass(cmd, target.hdr, clear, &target.depth, false, fog_here);
    environment->bind(cmd, current, view_index);
    vk::record_opaque_pass(mesh_view, view.batches);
    sky->record(cmd, view_index);
    if (fog_here) {
      vkCmdEndRendering(cmd);
      fog->record(cmd, current, view_index, *view.camera, view.clip_from_world, slot.scene->set(),
                  target);
      // Resumes on the same images without a clear colour, so the opaque meshes, sky and fog drawn
      // so far are kept.
      vk::begin_color_pass(cmd, target.hdr, std::nullopt, &target.depth, true);
    }
    environment->bind(cmd, current, view_index);  // the sky and fog passes bound other layouts
    vk::record_transparent_pass(mesh_view, view.batches);
    particles->record(cmd, current, *view.camera, view.clip_from_world);
    vk::record_gizmo_pass(cmd, *pipelines, slot.scene->gizmo_vertices(), plan, view);
    vkCmdEndRendering(cmd);
  }

  /// Uploads and per-view values of the sky (and the other per-camera effects) before recording.
  void prepare_camera_effects(const vk::FramePlan& plan, const RenderAssets& assets) {
    std::vector<const CameraView*> cameras;
    std::vector<glm::mat4> clip_from_world;
    // Both lists follow the order of `plan.views`, so the `view_index` used while recording picks
    // the matching entry.
    for (const vk::PlannedView& view : plan.views) {
      cameras.push_back(view.camera);
      clip_from_world.push_back(view.clip_from_world);
    }
    sky->prepare(cameras, clip_from_world, assets, *gpu_assets);
    environment->prepare(cameras, assets, current);
  }

  void render(const RenderFrame& frame, const RenderAssets& assets) {
    FrameSlot& slot = slots[current];
    // Must come before anything writes to the slot: until its fence signals, the GPU may still be
    // reading the slot's buffers and running its commands.
    wait_slot(slot);
    std::uint32_t image_index = 0;
    vk::GpuImage* window_output = &offscreen;
    // A headless UNORM image stores what it is given, so its picture has to go through the
    // encoding pass; an sRGB format encodes on write.
    bool encode_srgb = surface == VK_NULL_HANDLE && !options.headless_srgb_format;
    if (surface != VK_NULL_HANDLE) {
      auto [w, h] = surface_source.drawable_size();
      if (w == 0 || h == 0) return;  // minimised: nothing to present
      if (swapchain_dirty || w != extent.width || h != extent.height) rebuild_swapchain();
      VkResult acquired_result =
          vkAcquireNextImageKHR(context->device, swapchain.swapchain, kFenceTimeout, slot.acquired,
                                VK_NULL_HANDLE, &image_index);
      // No image was acquired and the semaphore stays unsignalled, so the frame can simply be
      // dropped. The fence has not been reset either, and the next call starts over on the same
      // slot.
      if (acquired_result == VK_ERROR_OUT_OF_DATE_KHR) {
        swapchain_dirty = true;
        return;
      }
      // A suboptimal result did acquire an image and will signal the semaphore, so the frame has
      // to go on to submit and present it.
      if (acquired_result != VK_SUBOPTIMAL_KHR) vk::check(acquired_result, "vkAcquireNextImageKHR");
      window_output = &swapchain.images[image_index];
      // The old contents are not needed, as the whole image is drawn anew, and an undefined layout
      // lets the first transition discard them.
      window_output->layout = VK_IMAGE_LAYOUT_UNDEFINED;
      encode_srgb = swapchain.needs_srgb_encoding;
    }
    gpu_assets->collect(assets.meshes, assets.images);
    targets->collect(assets.images);
    // Everything for the window draws into an sRGB image when the window's own image would store
    // linear values as they are; one pass encodes it at the end.
    vk::GpuImage* window_target =
        encode_srgb ? &encode_source_for(window_output->extent) : window_output;

    camera_jobs(frame, assets, window_target);
    plan_cameras.clear();
    for (const CameraJob& job : jobs) plan_cameras.push_back({job.view, job.output->extent});
    const vk::FramePlan& plan = planner->plan(frame, assets, plan_cameras);
    // The order matters: the plan tells which shadow maps are needed, and the upload reads both
    // the plan and the maps reserved for it.
    shadow_maps->reserve(plan, frame.shadow_maps);
    slot.scene->upload(plan, *shadow_maps);
    slot.pass_2d->prepare(frame, *window_target, assets);
    particles->prepare(frame, assets, current);
    fog->prepare(frame, assets, current);
    prepare_camera_effects(plan, assets);

    VkCommandBuffer cmd = slot.cmd;
    // Allowed only because the slot's fence was waited for above; a command buffer still executing
    // must not be reset.
    vk::check(vkResetCommandBuffer(cmd, 0), "vkResetCommandBuffer");
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vk::check(vkBeginCommandBuffer(cmd, &begin), "vkBeginCommandBuffer");
    vk::record_shadow_pass(cmd, *pipelines, slot.scene->set(), plan, *shadow_maps);
    slot.pass_2d->record_image_targets(cmd);

    // Cameras that share a target draw into one HDR image, which is then tone mapped once; a
    // target goes when its first camera's turn comes.
    bool window_drawn = false;
    // With keys 0, 3, 0 the first turn draws jobs 0 and 2 and tone maps the window, the second
    // draws job 1, and the third finds key 0 among the earlier jobs and does nothing.
    for (std::size_t first = 0; first < jobs.size(); ++first) {
      std::uint64_t key = jobs[first].key;
      auto earlier = [&](const CameraJob& job) { return job.key == key; };
      if (std::any_of(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(first), earlier))
        continue;
      vk::GpuImage& output = *jobs[first].output;
      vk::TargetImages& target = targets->get(key, jobs[first].image, output.extent);
      Tonemapping mode = Tonemapping::AcesFitted;
      const AutoExposure* auto_exposure = nullptr;
      for (std::size_t j = first; j < jobs.size(); ++j) {
        if (jobs[j].key != key) continue;
        record_camera(cmd, slot, plan, static_cast<std::uint32_t>(j), target, j == first);
        // Overwritten by each camera, so the last one drawn into a target decides its tone
        // mapping, whereas the exposure comes from the first that has settings for it.
        mode = jobs[j].view->camera.tonemapping;
        // Cameras sharing a target share its exposure: the first one's settings set it.
        if (!auto_exposure && jobs[j].view->auto_exposure)
          auto_exposure = &*jobs[j].view->auto_exposure;
      }
      bool is_window = key == 0;
      vk::ExposureBinding exposure_binding =
          exposure->record(cmd, current, key, target.hdr, auto_exposure, frame.delta_seconds);
      vk::record_tonemap_pass(cmd, *pipelines, target.hdr, target.hdr_set, output, mode,
                              exposure_binding);
      // Cameras later in the order, and materials in later frames, may sample this image. The
      // window's image gets its final layout at the end, after the 2D pass and the encoding.
      if (!is_window) vk::transition(cmd, output, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
      window_drawn = window_drawn || is_window;
    }
    if (!window_drawn) {
      // No camera draws into the window: it shows black.
      vk::begin_color_pass(cmd, *window_target, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
      vkCmdEndRendering(cmd);
    }
    // Comes after tone mapping, so 2D shapes lie over the finished 3D picture and keep their own
    // colours, and before encoding, so they are encoded along with it.
    slot.pass_2d->record(cmd);
    if (encode_srgb)
      vk::record_encode_pass(cmd, *pipelines, *window_target, encode_set, *window_output,
                             exposure->set());
    // `read_pixels` copies from the offscreen image in exactly this transfer-source layout.
    vk::transition(cmd, *window_output,
                   surface != VK_NULL_HANDLE ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR
                                             : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    vk::check(vkEndCommandBuffer(cmd), "vkEndCommandBuffer");
    submit_and_present(slot, image_index);
  }

  void submit_and_present(FrameSlot& slot, std::uint32_t image_index) {
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    // Holds back all of the frame's work until the window image has been released by the
    // presentation engine.
    VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &slot.cmd;
    if (surface != VK_NULL_HANDLE) {
      submit.waitSemaphoreCount = 1;
      submit.pWaitSemaphores = &slot.acquired;
      submit.pWaitDstStageMask = &wait_stage;
      submit.signalSemaphoreCount = 1;
      // One semaphore per swapchain image, not per slot: presentation may hold it until that image
      // is acquired again, which a slot's fence does not tell.
      submit.pSignalSemaphores = &swapchain.rendered[image_index];
    }
    // Reset only now: a frame that fails while recording leaves the fence signalled for the next.
    vk::check(vkResetFences(context->device, 1, &slot.fence), "vkResetFences");
    vk::check(vkQueueSubmit(context->queue, 1, &submit, slot.fence), "vkQueueSubmit");
    last_submitted = current;
    // Advanced before presenting, so if that fails the submitted slot still counts as in use and
    // the next frame takes the other one.
    current = (current + 1) % slots.size();
    frame_pending = true;
    if (surface != VK_NULL_HANDLE) {
      VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
      present.waitSemaphoreCount = 1;
      present.pWaitSemaphores = &swapchain.rendered[image_index];
      present.swapchainCount = 1;
      present.pSwapchains = &swapchain.swapchain;
      present.pImageIndices = &image_index;
      VkResult presented = vkQueuePresentKHR(context->queue, &present);
      // The frame itself has been drawn and submitted, so this is no error; the swapchain is
      // rebuilt when the next frame starts.
      if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_SUBOPTIMAL_KHR) {
        swapchain_dirty = true;
      } else {
        vk::check(presented, "vkQueuePresentKHR");
      }
    }
  }
};

// The move operations and the destructor are defined here, where `Impl` is complete, because
// `unique_ptr` needs the full type to delete it.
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
    // The surface needs the instance, and the device is then selected with the surface in hand, so
    // it comes between the two. It travels as a plain integer, with 0 for failure.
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
    // The message is copied before recovering, because the first failure is the one to report; a
    // failed recovery is only appended to it. The caller may go on calling `render` after an
    // error.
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
    impl_->wait_all_frames();
    return {};
  } catch (const vk::VulkanError& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<void, std::string> Renderer::wait_for_frame_slot() {
  try {
    // The next `render` then finds its fence signalled and starts without blocking there.
    impl_->wait_slot(impl_->slots[impl_->current]);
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
    impl_->wait_all_frames();
    VkExtent2D size = impl_->offscreen.extent;
    // Four bytes per pixel without row padding: 1280 by 720 gives 3,686,400 bytes, top row first.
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
    // The given size is not used for a window: the rebuild asks the surface source for the current
    // one.
    impl_->swapchain_dirty = true;
    return;
  }
  if (width == impl_->extent.width && height == impl_->extent.height) return;
  try {
    impl_->wait_all_frames();
    impl_->create_offscreen({width, height});
    // The new image holds no picture yet, so `read_pixels` fails until another frame is drawn.
    impl_->frame_pending = false;
  } catch (const vk::VulkanError& e) {
    engine::log::error(kTarget, "Resizing the headless target failed: {}", e.what());
  }
}

void Renderer::set_vsync(bool vsync) {
  // `render_frame` calls this every frame, so an unchanged value must not trigger a swapchain
  // rebuild.
  if (impl_->options.vsync == vsync) return;
  impl_->options.vsync = vsync;
  impl_->swapchain_dirty = true;
}

// Has to run before the first renderer is created, since the Vulkan loader reads these variables
// when it looks for drivers. A choice already made in the environment wins; otherwise the first
// manifest found is used, and with none the variables stay unset.
void use_software_driver_if_unset() {
  if (std::getenv("VK_ICD_FILENAMES") || std::getenv("VK_DRIVER_FILES")) return;
  for (const char* path :
       {"/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
        "/usr/share/vulkan/icd.d/lvp_icd.aarch64.json", "/usr/share/vulkan/icd.d/lvp_icd.json"}) {
    // With an error code, a path that cannot be checked counts as missing instead of throwing.
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
      // Both names are set because older Vulkan loaders know only the first.
      setenv("VK_ICD_FILENAMES", path, 0);
      setenv("VK_DRIVER_FILES", path, 0);
      return;
    }
  }
}

}  // namespace engine::render
