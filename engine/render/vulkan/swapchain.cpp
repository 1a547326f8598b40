/*
 * Chooses format, present mode, size and image count from what the surface supports, then creates
 * the swapchain with a wrapped image and a semaphore for each of its images. The previous
 * swapchain is handed to the driver and destroyed once its successor exists. If creating the
 * successor fails, VulkanError is thrown and `old` is still the caller's to destroy.
 */
#include "engine/render/vulkan/swapchain.hpp"

#include <algorithm>

#include "engine/render/vulkan/vk_check.hpp"

namespace engine::render::vk {

// The GPU must be done with the images and semaphores of `old`, as they are destroyed here.
Swapchain create_swapchain(const Context& context, VkSurfaceKHR surface, VkExtent2D wanted,
                           bool vsync, Swapchain& old) {
  VkSurfaceCapabilitiesKHR caps;
  check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(context.physical_device, surface, &caps),
        "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
  std::uint32_t count = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(context.physical_device, surface, &count, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(count);
  vkGetPhysicalDeviceSurfaceFormatsKHR(context.physical_device, surface, &count, formats.data());
  if (formats.empty()) throw VulkanError("the surface offers no formats");
  // The first format offered is the fallback when no 8-bit sRGB one is found.
  VkSurfaceFormatKHR chosen = formats[0];
  for (const VkSurfaceFormatKHR& f : formats) {
    if ((f.format == VK_FORMAT_B8G8R8A8_SRGB || f.format == VK_FORMAT_R8G8B8A8_SRGB) &&
        f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
      chosen = f;
      break;
    }
  }
  vkGetPhysicalDeviceSurfacePresentModesKHR(context.physical_device, surface, &count, nullptr);
  std::vector<VkPresentModeKHR> modes(count);
  vkGetPhysicalDeviceSurfacePresentModesKHR(context.physical_device, surface, &count, modes.data());
  // FIFO is always there; without VSync prefer mailbox (no tearing), then immediate.
  VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
  if (!vsync) {
    for (VkPresentModeKHR preferred :
         {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}) {
      if (std::find(modes.begin(), modes.end(), preferred) != modes.end()) {
        mode = preferred;
        break;
      }
    }
  }
  VkExtent2D extent = caps.currentExtent;
  // This special width means that the surface leaves the size to the swapchain, so the wanted size
  // is used within the limits: 5000 with a maximum of 4096 gives 4096.
  if (extent.width == UINT32_MAX) {
    extent.width = std::clamp(wanted.width, caps.minImageExtent.width, caps.maxImageExtent.width);
    extent.height =
        std::clamp(wanted.height, caps.minImageExtent.height, caps.maxImageExtent.height);
  }
  // One image above the minimum makes it less likely that acquiring waits for the driver. A
  // maximum of 0 means no limit; a minimum and maximum of 2 give 2.
  std::uint32_t image_count = caps.minImageCount + 1;
  if (caps.maxImageCount > 0) image_count = std::min(image_count, caps.maxImageCount);

  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = surface;
  info.minImageCount = image_count;
  info.imageFormat = chosen.format;
  info.imageColorSpace = chosen.colorSpace;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  // Copying out of the images is asked for only where the surface supports it, since an
  // unsupported usage bit is invalid.
  info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                    (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = caps.currentTransform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  if (!(caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)) {
    // x & -x keeps the lowest set bit, so 0b1010 becomes 0b0010: exactly one supported mode, as
    // Vulkan requires.
    info.compositeAlpha = static_cast<VkCompositeAlphaFlagBitsKHR>(caps.supportedCompositeAlpha &
                                                                   -caps.supportedCompositeAlpha);
  }
  info.presentMode = mode;
  info.clipped = VK_TRUE;
  info.oldSwapchain = old.swapchain;

  Swapchain result;
  result.format = chosen.format;
  // Writes to an sRGB format are encoded by the hardware; with other formats the shader side has
  // to do it.
  result.needs_srgb_encoding =
      chosen.format != VK_FORMAT_B8G8R8A8_SRGB && chosen.format != VK_FORMAT_R8G8B8A8_SRGB;
  result.extent = extent;
  check(vkCreateSwapchainKHR(context.device, &info, nullptr, &result.swapchain),
        "vkCreateSwapchainKHR");
  destroy_swapchain(context, old);
  vkGetSwapchainImagesKHR(context.device, result.swapchain, &count, nullptr);
  std::vector<VkImage> images(count);
  vkGetSwapchainImagesKHR(context.device, result.swapchain, &count, images.data());
  for (VkImage image : images) {
    result.images.push_back(wrap_image(context, image, extent, chosen.format));
    VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore rendered;
    check(vkCreateSemaphore(context.device, &semaphore, nullptr, &rendered), "vkCreateSemaphore");
    // Pushed in step with images, so rendered[i] belongs to images[i].
    result.rendered.push_back(rendered);
  }
  return result;
}

// An empty Swapchain passes through unharmed, so a first creation can give one as `old`. The reset
// at the end makes a second call harmless too.
void destroy_swapchain(const Context& context, Swapchain& swapchain) {
  for (GpuImage& image : swapchain.images) destroy_image(context, image);
  for (VkSemaphore semaphore : swapchain.rendered)
    vkDestroySemaphore(context.device, semaphore, nullptr);
  if (swapchain.swapchain != VK_NULL_HANDLE)
    vkDestroySwapchainKHR(context.device, swapchain.swapchain, nullptr);
  swapchain = {};
}

}  // namespace engine::render::vk
