/*
 * Draws 2D cameras with their meshes and then the UI quads. `prepare` turns the frame into flat
 * lists in `pending_`: cameras in drawing order, meshes tagged with their camera's index, and one
 * prepared entry per quad batch. `record_image_targets` and `record` walk the same camera list,
 * one taking the cameras that draw into images and the other those that draw into the window.
 * `prepare` must run first in each frame, and the pointers it stores must stay valid until
 * recording is done.
 */
#include "engine/render/vulkan/pass_2d.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <glm/common.hpp>

#include "engine/render/projection.hpp"
#include "engine/render/vulkan/vk_check.hpp"

namespace engine::render::vk {

// Sets from `frame_pool_` are only given back all together, by the reset in `prepare`. The quads
// set comes from the asset allocator instead, so it survives those resets and is merely rewritten.
Pass2d::Pass2d(const Context& context, Pipelines& pipelines, GpuAssets& assets)
    : context_(context), pipelines_(pipelines), assets_(assets) {
  std::array<VkDescriptorPoolSize, 2> sizes{{{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1024},
                                             {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4096}}};
  VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  pool.maxSets = 1024;
  pool.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
  pool.pPoolSizes = sizes.data();
  check(vkCreateDescriptorPool(context.device, &pool, nullptr, &frame_pool_),
        "vkCreateDescriptorPool");
  quads_set_ = assets.allocate_set(pipelines.quads_set_layout);
}

// The GPU must have finished with the buffers and sets by now, as nothing here waits. Destroying
// the pool also frees the sets allocated from it.
Pass2d::~Pass2d() {
  destroy_buffer(context_, quads_);
  destroy_buffer(context_, uniforms_);
  vkDestroyDescriptorPool(context_.device, frame_pool_, nullptr);
}

// Returns null when the pool has no room left; callers then leave out that draw instead of failing
// the frame.
VkDescriptorSet Pass2d::custom_set(std::size_t slot, const std::vector<std::uint8_t>& uniforms,
                                   const std::vector<AssetId<Image>>& images,
                                   const RenderAssets& assets) {
  // The slot is cleared first because the buffer is reused between frames: a material with less
  // data than the slot reads zeros, not an earlier material's bytes. Data beyond
  // `kMaxMaterialUniformBytes` is cut off.
  std::memset(static_cast<char*>(uniforms_.mapped) + slot * kCustomSlot, 0, kCustomSlot);
  std::memcpy(static_cast<char*>(uniforms_.mapped) + slot * kCustomSlot, uniforms.data(),
              std::min(uniforms.size(), kMaxMaterialUniformBytes));
  VkDescriptorSetLayout layout = pipelines_.custom_set_layout;
  VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  alloc.descriptorPool = frame_pool_;
  alloc.descriptorSetCount = 1;
  alloc.pSetLayouts = &layout;
  VkDescriptorSet set;
  if (vkAllocateDescriptorSets(context_.device, &alloc, &set) != VK_SUCCESS) return VK_NULL_HANDLE;
  // Slot 3, for example, covers bytes 768 to 1023 of the shared buffer.
  VkDescriptorBufferInfo buffer{uniforms_.buffer, slot * kCustomSlot, kCustomSlot};
  // The writes point into `buffer` and `image_infos`, so both have to outlive the
  // `vkUpdateDescriptorSets` call.
  std::array<VkDescriptorImageInfo, kMaxMaterialImages> image_infos;
  std::array<VkWriteDescriptorSet, 1 + kMaxMaterialImages> writes;
  // Binding 0 is the uniform slot and image `i` sits at binding `i + 1`.
  for (std::uint32_t i = 0; i < writes.size(); ++i) {
    writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[i].dstSet = set;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
  }
  writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  writes[0].pBufferInfo = &buffer;
  for (std::size_t i = 0; i < kMaxMaterialImages; ++i) {
    GpuTexture* texture = nullptr;
    if (i < images.size() && assets.images) texture = assets_.texture(images[i], *assets.images);
    // Each image binding gets a valid view even if the material names fewer images or one has no
    // texture, so the shader never samples an unwritten descriptor. Images past
    // `kMaxMaterialImages` are ignored.
    if (!texture) texture = &assets_.white();
    image_infos[i] = {texture->sampler, texture->image.view,
                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    writes[i + 1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    writes[i + 1].pImageInfo = &image_infos[i];
  }
  vkUpdateDescriptorSets(context_.device, static_cast<std::uint32_t>(writes.size()), writes.data(),
                         0, nullptr);
  return set;
}

// Null when the shader asset is absent, which makes callers skip the draw. `format` has to be that
// of the image drawn into, because dynamic rendering requires the pipeline and attachment formats
// to match.
VkPipeline Pass2d::custom_pipeline(UiShaderId shader, bool mesh, VkFormat format,
                                   const RenderAssets& assets) {
  const std::vector<std::uint32_t>* code = assets.shaders ? assets.shaders->get(shader) : nullptr;
  if (!code) return VK_NULL_HANDLE;
  return pipelines_.custom(shader.value, *code, mesh, format);
}

void Pass2d::prepare(const RenderFrame& frame, GpuImage& window, const RenderAssets& assets) {
  // Resetting invalidates every set handed out for the previous frame, so no commands still
  // running may use them. `pending_` holds such sets and is emptied along with them.
  check(vkResetDescriptorPool(context_.device, frame_pool_, 0), "vkResetDescriptorPool");
  pending_ = {};
  pending_.window = &window;
  glm::vec2 size{static_cast<float>(window.extent.width), static_cast<float>(window.extent.height)};
  std::size_t slots = frame.meshes_2d.size() + (frame.draw2d ? frame.draw2d->commands.size() : 0);
  ensure_buffer(context_, uniforms_, std::max<std::size_t>(slots, 1) * kCustomSlot,
                VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  std::size_t slot = 0;

  // 2D cameras draw in their order, each into its target; their meshes back to front by z.
  std::vector<const Camera2dView*> cameras;
  for (const Camera2dView& c : frame.cameras_2d) {
    if (c.camera.is_active) cameras.push_back(&c);
  }
  // The sort is stable, so cameras with equal `order` keep their order in the frame.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Camera2dView* a, const Camera2dView* b) {
                     return a->camera.order < b->camera.order;
                   });
  std::vector<const Mesh2dDraw*> sorted;
  for (const Mesh2dDraw& d : frame.meshes_2d) sorted.push_back(&d);
  // Sorted once for all cameras by world z, the translation's third component. There is no depth
  // buffer in these passes, so later meshes paint over earlier ones: z values 5, -1 and 0 are
  // drawn as -1, 0, 5.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Mesh2dDraw* a, const Mesh2dDraw* b) {
    return a->world_from_local[3].z < b->world_from_local[3].z;
  });
  for (const Camera2dView* camera : cameras) {
    GpuImage* output = &window;
    // One world unit per logical pixel of the window, per pixel of an image.
    float scale = 1.0f / std::max(frame.scale_factor, 1e-3f);
    if (const std::optional<ImageHandle>& target = camera->camera.target.image) {
      const Image* image = assets.images ? assets.images->get(*target) : nullptr;
      GpuTexture* texture =
          image && image->render_target ? assets_.texture(*target, *assets.images) : nullptr;
      // A camera whose target is not a render target or has no texture is dropped before it is
      // added, so it neither clears nor draws and takes no index in `pending_.cameras`.
      if (!texture) continue;
      output = &texture->image;
      scale = 1.0f;
    }
    // Added before its meshes, since they refer to it as the last index. The entry stays even if
    // no mesh follows, so the camera can still clear its output.
    pending_.cameras.push_back({output, camera->camera.clear_color.color});
    float width = static_cast<float>(output->extent.width);
    float height = static_cast<float>(output->extent.height);
    OrthographicProjection projection{scale, -1000.0f, 1000.0f};
    glm::mat4 clip_from_world = clip_from_view(projection, width / std::max(height, 1.0f), height) *
                                glm::inverse(camera->world_from_view);
    for (const Mesh2dDraw* draw : sorted) {
      if (!draw->layers.intersects(camera->layers) || !assets.meshes || !assets.materials_2d)
        continue;
      const Material2d* material = assets.materials_2d->get(draw->material);
      const GpuMesh* mesh = material ? assets_.mesh(draw->mesh, *assets.meshes) : nullptr;
      if (!mesh) continue;
      // Uses this camera's output format, so one material may need a pipeline for the window and
      // another for an image.
      VkPipeline pipeline = custom_pipeline(material->shader, true, output->format, assets);
      if (pipeline == VK_NULL_HANDLE) continue;
      const std::vector<AssetId<Image>> images(material->images.begin(), material->images.end());
      VkDescriptorSet set = custom_set(slot++, material->uniforms, images, assets);
      if (set == VK_NULL_HANDLE) continue;
      pending_.meshes.push_back({pending_.cameras.size() - 1, mesh, pipeline, set,
                                 clip_from_world * draw->world_from_local});
    }
  }

  if (frame.draw2d) {
    // The callback tells the batch builder whether an image has the single-channel R8 format; an
    // image that is not found counts as not.
    pending_.quads = build_quads(*frame.draw2d, size, [&](AssetId<Image> handle) {
      const Image* image = assets.images ? assets.images->get(handle) : nullptr;
      return image && image->format == ImageFormat::R8Unorm;
    });
    // One prepared entry is pushed per quad batch, usable or not, because `record` pairs the two
    // lists by index. A null pipeline or set marks a batch to skip.
    for (const QuadBatch& batch : pending_.quads.batches) {
      PreparedBatch prepared;
      if (batch.material) {
        prepared.pipeline = custom_pipeline(batch.material->shader, false, window.format, assets);
        if (prepared.pipeline != VK_NULL_HANDLE) {
          prepared.set =
              custom_set(slot++, batch.material->uniforms, batch.material->images, assets);
        }
      } else {
        GpuTexture* texture = nullptr;
        if (batch.image && assets.images) texture = assets_.texture(*batch.image, *assets.images);
        prepared.pipeline = pipelines_.ui(window.format);
        // A batch without an image uses the white texture, so plain and textured quads share a
        // pipeline. A batch whose image has no texture gets a null set and is skipped, rather than
        // appearing as a white box.
        prepared.set =
            batch.image ? (texture ? texture->set : VK_NULL_HANDLE) : assets_.white().set;
      }
      pending_.batches.push_back(prepared);
    }
    if (!pending_.quads.quads.empty()) {
      ensure_buffer(context_, quads_, pending_.quads.quads.size() * sizeof(GpuQuad),
                    VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
      std::memcpy(quads_.mapped, pending_.quads.quads.data(),
                  pending_.quads.quads.size() * sizeof(GpuQuad));
    }
  }
  // Guarantees a buffer even in a frame without quads, because custom meshes bind the quads set
  // too. If quads were uploaded above, the buffer is already large enough and stays as it is.
  ensure_buffer(context_, quads_, sizeof(GpuQuad), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
  VkDescriptorBufferInfo quad_info{quads_.buffer, 0, VK_WHOLE_SIZE};
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = quads_set_;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  write.pBufferInfo = &quad_info;
  // Written each frame, since either `ensure_buffer` call may have replaced the buffer. A new
  // buffer can reuse the old handle value, so comparing handles would not reveal the change. This
  // must happen before the set is bound in a command buffer.
  vkUpdateDescriptorSets(context_.device, 1, &write, 0, nullptr);
}

// `next_mesh` is a cursor shared by successive calls. It works because meshes are stored in camera
// order: with meshes tagged 0, 0, 2, camera 0 draws two and leaves the cursor at index 2, camera 1
// draws none and camera 2 draws the third.
void Pass2d::record_camera(VkCommandBuffer cmd, std::size_t camera, std::size_t& next_mesh) {
  // A camera with a clear colour starts a pass that clears; the others load.
  begin_color_pass(cmd, *pending_.cameras[camera].output, pending_.cameras[camera].clear, nullptr);
  for (; next_mesh < pending_.meshes.size() && pending_.meshes[next_mesh].camera == camera;
       ++next_mesh) {
    const PreparedMesh2d& m = pending_.meshes[next_mesh];
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, m.pipeline);
    // Without culling, a mesh mirrored by a negative scale stays visible.
    vkCmdSetCullMode(cmd, VK_CULL_MODE_NONE);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines_.custom_layout, 0, 1,
                            &quads_set_, 0, nullptr);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines_.custom_layout, 1, 1,
                            &m.set, 0, nullptr);
    // Only the vertex stage gets the matrix; the stages and size must fit the push constant range
    // of `custom_layout`.
    vkCmdPushConstants(cmd, pipelines_.custom_layout, VK_SHADER_STAGE_VERTEX_BIT, 0,
                       sizeof(glm::mat4), &m.clip_from_local);
    VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &m.mesh->vertices.buffer, &offset);
    vkCmdBindIndexBuffer(cmd, m.mesh->indices.buffer, 0, VK_INDEX_TYPE_UINT32);
    vkCmdDrawIndexed(cmd, m.mesh->index_count, 1, 0, 0, 0);
  }
  vkCmdEndRendering(cmd);
}

void Pass2d::record_image_targets(VkCommandBuffer cmd) {
  std::size_t next_mesh = 0;
  for (std::size_t camera = 0; camera < pending_.cameras.size(); ++camera) {
    GpuImage* output = pending_.cameras[camera].output;
    if (output == pending_.window) {
      // Steps over the meshes of a camera that is not drawn here. If the cursor stayed on them, no
      // later camera would match and its meshes would be lost.
      while (next_mesh < pending_.meshes.size() && pending_.meshes[next_mesh].camera == camera)
        ++next_mesh;
      continue;
    }
    record_camera(cmd, camera, next_mesh);
    // Has to follow the end of rendering in `record_camera`, so that later passes can sample the
    // finished image.
    transition(cmd, *output, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  }
}

void Pass2d::record(VkCommandBuffer cmd) {
  // The window is null until the first `prepare`, and then there is nothing to record.
  if (!pending_.window) return;
  GpuImage& output = *pending_.window;
  float size[2] = {static_cast<float>(output.extent.width),
                   static_cast<float>(output.extent.height)};
  std::size_t next_mesh = 0;
  for (std::size_t camera = 0; camera < pending_.cameras.size(); ++camera) {
    if (pending_.cameras[camera].output != pending_.window) {
      while (next_mesh < pending_.meshes.size() && pending_.meshes[next_mesh].camera == camera)
        ++next_mesh;
      continue;
    }
    record_camera(cmd, camera, next_mesh);
  }
  if (pending_.quads.quads.empty()) return;
  // No clear colour means the image is loaded, which keeps what the cameras drew beneath the UI.
  begin_color_pass(cmd, output, std::nullopt, nullptr);
  for (std::size_t i = 0; i < pending_.quads.batches.size(); ++i) {
    const QuadBatch& batch = pending_.quads.batches[i];
    const PreparedBatch& prepared = pending_.batches[i];
    if (prepared.pipeline == VK_NULL_HANDLE || prepared.set == VK_NULL_HANDLE) continue;
    // Rounds outwards so partly covered pixels are kept: 10.4 to 20.2 becomes 10 to 21, a width of
    // 11.
    glm::vec2 lo =
        glm::clamp(glm::floor(batch.clip.min), glm::vec2(0.0f), glm::vec2(size[0], size[1]));
    // Using `lo` as the lower bound keeps the size from going negative, which would not survive
    // the unsigned cast below. In a window 800 wide, a clip from 900 to 950 gives 800 for both
    // ends, and the empty batch is skipped.
    glm::vec2 hi = glm::clamp(glm::ceil(batch.clip.max), lo, glm::vec2(size[0], size[1]));
    VkRect2D scissor{
        {static_cast<std::int32_t>(lo.x), static_cast<std::int32_t>(lo.y)},
        {static_cast<std::uint32_t>(hi.x - lo.x), static_cast<std::uint32_t>(hi.y - lo.y)}};
    if (scissor.extent.width == 0 || scissor.extent.height == 0) continue;
    VkPipelineLayout layout = batch.material ? pipelines_.custom_layout : pipelines_.ui_layout;
    // Vulkan wants the push to name the stages the layout declares for the range, so they are
    // chosen together with the layout.
    VkShaderStageFlags push_stages =
        batch.material ? VK_SHADER_STAGE_VERTEX_BIT
                       : VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, prepared.pipeline);
    // The scissor persists between draws, so each batch sets its own.
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &quads_set_, 0,
                            nullptr);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 1, 1, &prepared.set, 0,
                            nullptr);
    vkCmdPushConstants(cmd, layout, push_stages, 0, sizeof(size), size);
    // Six vertices form a quad's two triangles, with no vertex buffer bound. Each quad is an
    // instance: first 4 with count 3 covers quads 4 to 6.
    vkCmdDraw(cmd, 6, batch.count, 0, batch.first);
  }
  vkCmdEndRendering(cmd);
}

}  // namespace engine::render::vk
