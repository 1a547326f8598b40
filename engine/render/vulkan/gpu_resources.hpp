#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <glm/vec4.hpp>

#include <vulkan/vulkan.h>

#include "engine/render/vulkan/context.hpp"

namespace engine::render::vk {

/// A buffer with its own memory; host-visible buffers stay mapped at `mapped`.
struct Buffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize size = 0;
  void* mapped = nullptr;
};

Buffer create_buffer(const Context& context, VkDeviceSize size, VkBufferUsageFlags usage,
                     bool host_visible);
void destroy_buffer(const Context& context, Buffer& buffer);

/// Grows `buffer` (host-visible) to hold at least `size` bytes; the old one must be idle. True when
/// it made a new buffer, which may reuse the old one's handle value.
bool ensure_buffer(const Context& context, Buffer& buffer, VkDeviceSize size,
                   VkBufferUsageFlags usage);

/// A 2D image with one view; `layout` is the layout the recorded commands leave it in.
struct GpuImage {
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkExtent2D extent{};
  VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
  std::uint32_t mip_levels = 1;
  std::uint32_t layers = 1;
  std::uint32_t depth = 1;  ///< slices of a 3D image
  bool owned = true;        ///< false for swapchain images
};

/// Array layers of an image; a cube image has six per cube and is viewed as a cube array (as one
/// cube when it has six layers and is not `array`).
struct ImageLayers {
  std::uint32_t count = 1;
  bool cube = false;
  bool array = false;  ///< viewed as an array even with one layer (or one cube)
};

/// An image with one view of all of it: 2D, 2D array, cube or cube array.
GpuImage create_image(const Context& context, VkExtent2D extent, VkFormat format,
                      VkImageUsageFlags usage,
                      VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT,
                      std::uint32_t mip_levels = 1, ImageLayers layers = {});
/// A 3D image with one view of all of it.
GpuImage create_volume_image(const Context& context, VkExtent3D extent, VkFormat format,
                             VkImageUsageFlags usage, std::uint32_t mip_levels = 1);
/// A 2D view of one layer of `image`, for drawing into it.
VkImageView create_layer_view(const Context& context, const GpuImage& image, std::uint32_t layer);

/// Levels of a full mip chain for `extent`, or 1 when the device cannot blit-filter `format`.
std::uint32_t mip_levels_for(const Context& context, VkExtent3D extent, VkFormat format);
/// Wraps an image owned elsewhere (a swapchain image) with a view of its own.
GpuImage wrap_image(const Context& context, VkImage image, VkExtent2D extent, VkFormat format);
void destroy_image(const Context& context, GpuImage& image);

/// Records a full barrier that moves `image` to `layout`. Coarse stages keep it simple and correct.
void transition(VkCommandBuffer cmd, GpuImage& image, VkImageLayout layout);

void set_viewport(VkCommandBuffer cmd, VkExtent2D extent);

/// Starts dynamic rendering into `color` (cleared, or loaded when `clear` is empty), with `depth`
/// cleared to the far value when given (loaded with `load_depth`; kept for a later pass with
/// `store_depth`); viewport and scissor cover the image.
void begin_color_pass(VkCommandBuffer cmd, GpuImage& color, std::optional<glm::vec4> clear,
                      GpuImage* depth, bool load_depth = false, bool store_depth = false);

/// Starts dynamic rendering into one layer's `view` of a depth image already in the attachment
/// layout, over `area`, keeping its content; viewport and scissor are the caller's to set.
void begin_depth_pass(VkCommandBuffer cmd, VkImageView view, VkRect2D area);

/// Records commands with `record`, submits them and waits for completion.
void submit_now(const Context& context, const std::function<void(VkCommandBuffer)>& record);

/// Fills a device-local image with tightly packed texels of level 0 (every layer or slice, one
/// after another), filters the smaller mip levels from it and leaves it ready for sampling.
void upload_image(const Context& context, GpuImage& image, const void* data, std::size_t size);

}  // namespace engine::render::vk
