#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

namespace engine::render::vk {

/// Instance, device and the one graphics queue the renderer submits to.
class Context {
 public:
  /// `instance_extensions` come from the window system (surface extensions); empty when headless.
  Context(const std::vector<std::string>& instance_extensions, bool validation);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  /// Picks a device with a graphics queue that can also present to `surface` when one is given.
  void select_device(VkSurfaceKHR surface);

  std::uint32_t find_memory_type(std::uint32_t type_bits, VkMemoryPropertyFlags wanted) const;

  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  std::uint32_t queue_family = 0;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties{};
  float max_anisotropy = 1.0f;
  std::string device_name;

 private:
  VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory_{};
};

}  // namespace engine::render::vk
