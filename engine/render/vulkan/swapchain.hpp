#pragma once

#include <vector>

#include <vulkan/vulkan.h>

#include "engine/render/vulkan/context.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"

namespace engine::render::vk {

/// The window's swapchain with one view and one "rendering done" semaphore per image.
struct Swapchain {
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  bool needs_srgb_encoding = false;  ///< the format stores values as written (UNORM)
  VkExtent2D extent{};
  std::vector<GpuImage> images;
  std::vector<VkSemaphore> rendered;
};

/// Makes (or remakes, retiring `old`) the swapchain for `surface` at `wanted` size.
Swapchain create_swapchain(const Context& context, VkSurfaceKHR surface, VkExtent2D wanted,
                           bool vsync, Swapchain& old);
void destroy_swapchain(const Context& context, Swapchain& swapchain);

}  // namespace engine::render::vk
