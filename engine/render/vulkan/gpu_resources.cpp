/*
 * Creates, fills and destroys the Vulkan buffers and images the renderer draws with, and opens its
 * dynamic rendering passes. Buffers and owned images each get a memory allocation of their own,
 * released by the matching destroy function, which the caller must not reach while the GPU still
 * uses the resource. An image carries its current layout along; transition reads it as the old
 * layout and stores the new one, so command buffers have to be submitted in the order they were
 * recorded. Uploads go through a staging buffer and submit_now, which blocks until the queue has
 * drained.
 */
#include "engine/render/vulkan/gpu_resources.hpp"

#include <algorithm>
#include <cstring>

#include "engine/render/vulkan/vk_check.hpp"

namespace engine::render::vk {

// The size must be above zero, as Vulkan rejects empty buffers. The allocation takes its size from
// the memory requirements, which can exceed the requested size, while the result records the
// requested size.
Buffer create_buffer(const Context& context, VkDeviceSize size, VkBufferUsageFlags usage,
                     bool host_visible) {
  Buffer result;
  result.size = size;
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  info.size = size;
  info.usage = usage;
  check(vkCreateBuffer(context.device, &info, nullptr, &result.buffer), "vkCreateBuffer");
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(context.device, result.buffer, &req);
  VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  alloc.allocationSize = req.size;
  alloc.memoryTypeIndex = context.find_memory_type(
      req.memoryTypeBits,
      host_visible ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                   : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  check(vkAllocateMemory(context.device, &alloc, nullptr, &result.memory), "vkAllocateMemory");
  check(vkBindBufferMemory(context.device, result.buffer, result.memory, 0), "vkBindBufferMemory");
  // The mapping stays open for the life of the buffer, and freeing the memory ends it. Because the
  // memory is host-coherent, writes through it need no explicit flush.
  if (host_visible)
    check(vkMapMemory(context.device, result.memory, 0, size, 0, &result.mapped), "vkMapMemory");
  return result;
}

// An empty buffer is skipped and a destroyed one is reset to empty, so calling this twice on the
// same object does no harm.
void destroy_buffer(const Context& context, Buffer& buffer) {
  if (buffer.buffer == VK_NULL_HANDLE) return;
  vkDestroyBuffer(context.device, buffer.buffer, nullptr);
  vkFreeMemory(context.device, buffer.memory, nullptr);
  buffer = {};
}

// Returns true when the buffer was replaced. The old contents are not carried over and the handle
// is new, so the caller must refill it and update whatever refers to the old one. The old buffer
// is destroyed at once, so no pending GPU work may use it. Usage is not compared: a buffer that is
// large enough is kept whatever flags it was made with.
bool ensure_buffer(const Context& context, Buffer& buffer, VkDeviceSize size,
                   VkBufferUsageFlags usage) {
  if (buffer.buffer != VK_NULL_HANDLE && buffer.size >= size) return false;
  destroy_buffer(context, buffer);
  // Capacity doubles from 4096, so slowly growing data seldom forces a new buffer: a request for
  // 5000 bytes gets 8192, and later requests up to 8192 reuse it.
  VkDeviceSize grown = 4096;
  while (grown < size) grown *= 2;
  buffer = create_buffer(context, grown, usage, true);
  return true;
}

namespace {

VkImageView create_view(const Context& context, VkImage image, VkFormat format,
                        VkImageAspectFlags aspect, std::uint32_t levels = 1,
                        VkImageViewType type = VK_IMAGE_VIEW_TYPE_2D, std::uint32_t first_layer = 0,
                        std::uint32_t layers = 1) {
  VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  info.image = image;
  info.viewType = type;
  info.format = format;
  info.subresourceRange = {aspect, 0, levels, first_layer, layers};
  VkImageView view;
  check(vkCreateImageView(context.device, &info, nullptr, &view), "vkCreateImageView");
  return view;
}

// Fills in the settings 2D and 3D images share. The single array layer is a starting value that
// create_image overwrites for layered images.
VkImageCreateInfo image_info(VkImageType type, VkFormat format, VkExtent3D extent,
                             VkImageUsageFlags usage, std::uint32_t mip_levels) {
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = type;
  info.format = format;
  info.extent = extent;
  info.mipLevels = mip_levels;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = usage;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  return info;
}

// Creates the image `info` describes, with device-local memory of its own.
void create_bound(const Context& context, const VkImageCreateInfo& info, GpuImage& image) {
  check(vkCreateImage(context.device, &info, nullptr, &image.image), "vkCreateImage");
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(context.device, image.image, &req);
  VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  alloc.allocationSize = req.size;
  alloc.memoryTypeIndex =
      context.find_memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  check(vkAllocateMemory(context.device, &alloc, nullptr, &image.memory), "vkAllocateMemory");
  check(vkBindImageMemory(context.device, image.image, image.memory, 0), "vkBindImageMemory");
}

}  // namespace

// Length of the full mip chain, or 1 when the format lacks an ability upload_image needs: being
// blitted from, blitted to and filtered linearly. The largest side sets the count: 256x64 halves
// eight times to reach 1, giving 9 levels, and a side of 5 goes 5, 2, 1, giving 3.
std::uint32_t mip_levels_for(const Context& context, VkExtent3D extent, VkFormat format) {
  VkFormatProperties props;
  vkGetPhysicalDeviceFormatProperties(context.physical_device, format, &props);
  VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT |
                                VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
  if ((props.optimalTilingFeatures & needed) != needed) return 1;
  std::uint32_t levels = 1;
  for (std::uint32_t size = std::max({extent.width, extent.height, extent.depth}); size > 1;
       size /= 2)
    ++levels;
  return levels;
}

// The view made here spans all mip levels and layers, so a mipmapped or layered image that is to
// be rendered into one layer at a time needs create_layer_view.
GpuImage create_image(const Context& context, VkExtent2D extent, VkFormat format,
                      VkImageUsageFlags usage, VkImageAspectFlags aspect, std::uint32_t mip_levels,
                      ImageLayers layers) {
  GpuImage result;
  result.mip_levels = mip_levels;
  result.layers = layers.count;
  result.format = format;
  result.extent = extent;
  result.aspect = aspect;
  VkImageCreateInfo info =
      image_info(VK_IMAGE_TYPE_2D, format, {extent.width, extent.height, 1}, usage, mip_levels);
  info.arrayLayers = layers.count;
  // Vulkan allows cube views only on images created with this flag, so it has to be set before the
  // image exists.
  if (layers.cube) info.flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
  create_bound(context, info, result);
  // The view type must match what the shader declares, so layers.array forces an array view even
  // for a single element. A cube with 6 layers gets a plain cube view, with 12 a cube array; a
  // non-cube image with 1 layer gets a 2D view, with 4 a 2D array.
  VkImageViewType type = layers.cube
                             ? (layers.array || layers.count != 6 ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY
                                                                  : VK_IMAGE_VIEW_TYPE_CUBE)
                         : layers.array || layers.count > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY
                                                            : VK_IMAGE_VIEW_TYPE_2D;
  result.view =
      create_view(context, result.image, format, aspect, mip_levels, type, 0, layers.count);
  return result;
}

// Depth is kept beside the 2D extent so that upload_image can rebuild the full 3D copy region and
// halve depth along with the other sides.
GpuImage create_volume_image(const Context& context, VkExtent3D extent, VkFormat format,
                             VkImageUsageFlags usage, std::uint32_t mip_levels) {
  GpuImage result;
  result.mip_levels = mip_levels;
  result.depth = extent.depth;
  result.format = format;
  result.extent = {extent.width, extent.height};
  create_bound(context, image_info(VK_IMAGE_TYPE_3D, format, extent, usage, mip_levels), result);
  result.view = create_view(context, result.image, format, VK_IMAGE_ASPECT_COLOR_BIT, mip_levels,
                            VK_IMAGE_VIEW_TYPE_3D);
  return result;
}

// Covers mip level 0 of one layer, as an attachment view needs a single level. The caller owns the
// view: destroy_image releases only the image's own view, so this one must be destroyed
// separately, before the image.
VkImageView create_layer_view(const Context& context, const GpuImage& image, std::uint32_t layer) {
  return create_view(context, image.image, image.format, image.aspect, 1, VK_IMAGE_VIEW_TYPE_2D,
                     layer, 1);
}

// Gives an image created elsewhere a view and the usual bookkeeping. With owned set to false,
// destroy_image releases the view but leaves the image and its memory to their owner.
GpuImage wrap_image(const Context& context, VkImage image, VkExtent2D extent, VkFormat format) {
  GpuImage result;
  result.image = image;
  result.format = format;
  result.extent = extent;
  result.owned = false;
  result.view = create_view(context, image, format, VK_IMAGE_ASPECT_COLOR_BIT);
  return result;
}

// The view goes before the image it refers to. Resetting the struct afterwards makes a repeated
// call harmless and drops the tracked layout.
void destroy_image(const Context& context, GpuImage& image) {
  if (image.view != VK_NULL_HANDLE) vkDestroyImageView(context.device, image.view, nullptr);
  if (image.owned && image.image != VK_NULL_HANDLE) {
    vkDestroyImage(context.device, image.image, nullptr);
    vkFreeMemory(context.device, image.memory, nullptr);
  }
  image = {};
}

namespace {

// Moves mip levels between layouts, ordering every earlier access before every later one.
void layout_barrier(VkCommandBuffer cmd, const GpuImage& image, std::uint32_t first_level,
                    std::uint32_t levels, VkImageLayout from, VkImageLayout to) {
  VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  // Only writes need to be made available to later work; for earlier reads, the stage dependency
  // alone is enough.
  barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.oldLayout = from;
  barrier.newLayout = to;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image.image;
  barrier.subresourceRange = {image.aspect, first_level, levels, 0, image.layers};
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.imageMemoryBarrierCount = 1;
  dependency.pImageMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(cmd, &dependency);
}

// Moves one level and leaves image.layout untouched, since that field describes the image as a
// whole. Whoever mixes layouts between levels must bring them all to one layout and then store it.
void level_barrier(VkCommandBuffer cmd, const GpuImage& image, std::uint32_t level,
                   VkImageLayout from, VkImageLayout to) {
  layout_barrier(cmd, image, level, 1, from, to);
}

}  // namespace

// Records a barrier even if the layout stays the same, which still orders two successive passes
// that write the same image. All levels must be in the tracked layout beforehand.
void transition(VkCommandBuffer cmd, GpuImage& image, VkImageLayout layout) {
  layout_barrier(cmd, image, 0, VK_REMAINING_MIP_LEVELS, image.layout, layout);
  image.layout = layout;
}

// Calls record once, before returning, so the callback may capture locals by reference. The wait
// covers everything on the queue, not just this submission, which makes it costly inside a frame.
void submit_now(const Context& context, const std::function<void(VkCommandBuffer)>& record) {
  VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  alloc.commandPool = context.command_pool;
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  VkCommandBuffer cmd;
  check(vkAllocateCommandBuffers(context.device, &alloc, &cmd), "vkAllocateCommandBuffers");
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(cmd, &begin);
  record(cmd);
  vkEndCommandBuffer(cmd);
  VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &cmd;
  VkResult result = vkQueueSubmit(context.queue, 1, &submit, VK_NULL_HANDLE);
  // A failed submission is not waited for. The command buffer is freed before the result is
  // checked, so it is released on failure too; an error from the wait is reported under the
  // vkQueueSubmit name as well.
  if (result == VK_SUCCESS) result = vkQueueWaitIdle(context.queue);
  vkFreeCommandBuffers(context.device, context.command_pool, 1, &cmd);
  check(result, "vkQueueSubmit");
}

// Expects level 0 of each layer in data, tightly packed one after another, for a colour image. The
// image needs transfer-destination usage, plus transfer-source usage if it has more than one
// level. Previous contents of the lower levels are overwritten, and the image ends up ready for
// sampling in shaders.
void upload_image(const Context& context, GpuImage& image, const void* data, std::size_t size) {
  Buffer staging = create_buffer(context, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
  std::memcpy(staging.mapped, data, size);
  submit_now(context, [&](VkCommandBuffer cmd) {
    transition(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The zeroed row length and image height tell Vulkan that the rows and slices in the buffer
    // have no padding.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, image.layers};
    region.imageExtent = {image.extent.width, image.extent.height, image.depth};
    vkCmdCopyBufferToImage(cmd, staging.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           1, &region);
    // Each level is filtered from the one above it, every layer at once.
    auto width = static_cast<std::int32_t>(image.extent.width);
    auto height = static_cast<std::int32_t>(image.extent.height);
    auto depth = static_cast<std::int32_t>(image.depth);
    for (std::uint32_t level = 1; level < image.mip_levels; ++level) {
      // The level above has just been written by the copy or the previous blit. This barrier makes
      // that write visible and turns the level into a blit source.
      level_barrier(cmd, image, level - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
      VkImageBlit blit{};
      blit.srcSubresource = {image.aspect, level - 1, 0, image.layers};
      blit.srcOffsets[1] = {width, height, depth};
      // The source corner was taken before halving, so the same variables now give the destination
      // size. A 300x100 image yields 150x50, 75x25, 37x12 and so on; the clamp keeps a short side
      // at 1 while the longer one goes on shrinking.
      width = std::max(width / 2, 1);
      height = std::max(height / 2, 1);
      depth = std::max(depth / 2, 1);
      blit.dstSubresource = {image.aspect, level, 0, image.layers};
      blit.dstOffsets[1] = {width, height, depth};
      vkCmdBlitImage(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image.image,
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
      // Nothing reads this level again during the upload, so it can go to its final layout now.
      level_barrier(cmd, image, level - 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    // The last level is never a blit source and so is still a transfer destination. With a single
    // level the loop does not run, and this barrier moves the whole image.
    level_barrier(cmd, image, image.mip_levels - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The level barriers bypassed the tracking, so the layout they all share now is stored by hand
    // for the next transition.
    image.layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  });
  // Freeing the staging buffer here is valid only because submit_now has waited for the copy to
  // finish.
  destroy_buffer(context, staging);
}

// Viewport and scissor both cover the full extent, with depth mapped to 0 to 1. Bound pipelines
// must declare the two as dynamic state for this to take effect.
void set_viewport(VkCommandBuffer cmd, VkExtent2D extent) {
  VkViewport viewport{
      0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height), 0.0f, 1.0f};
  vkCmdSetViewport(cmd, 0, 1, &viewport);
  VkRect2D scissor{{0, 0}, extent};
  vkCmdSetScissor(cmd, 0, 1, &scissor);
}

// Without a clear colour the existing contents are loaded and drawn over. The caller ends the pass
// with vkCmdEndRendering. Both transitions come before rendering begins, because layout changes
// are not allowed inside the pass.
void begin_color_pass(VkCommandBuffer cmd, GpuImage& color, std::optional<glm::vec4> clear,
                      GpuImage* depth, bool load_depth, bool store_depth) {
  transition(cmd, color, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  VkRenderingAttachmentInfo color_attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  color_attachment.imageView = color.view;
  color_attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  color_attachment.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
  color_attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  if (clear) color_attachment.clearValue.color = {{clear->r, clear->g, clear->b, clear->a}};
  // Declared outside the depth branch because info points to it until vkCmdBeginRendering reads
  // it.
  VkRenderingAttachmentInfo depth_attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  info.renderArea = {{0, 0}, color.extent};
  info.layerCount = 1;
  info.colorAttachmentCount = 1;
  info.pColorAttachments = &color_attachment;
  if (depth) {
    transition(cmd, *depth, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    depth_attachment.imageView = depth->view;
    depth_attachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth_attachment.loadOp = load_depth ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth_attachment.storeOp =
        store_depth ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Clearing to 0.0, the low end of the depth range, suits pipelines that keep the greater
    // depth; a less-than test would reject every fragment.
    depth_attachment.clearValue.depthStencil = {0.0f, 0};
    info.pDepthAttachment = &depth_attachment;
  }
  vkCmdBeginRendering(cmd, &info);
  set_viewport(cmd, color.extent);
}

// Takes a bare view, so it cannot track or change the layout: the caller must already have moved
// the image to the depth attachment layout. Existing depth is loaded, so any clearing has to
// happen separately. The area can select part of a larger target, and the caller must set a
// viewport and scissor that stay inside it, as none are set here.
void begin_depth_pass(VkCommandBuffer cmd, VkImageView view, VkRect2D area) {
  VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  depth.imageView = view;
  depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
  depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
  depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  info.renderArea = area;
  info.layerCount = 1;
  info.pDepthAttachment = &depth;
  vkCmdBeginRendering(cmd, &info);
}

}  // namespace engine::render::vk
