#pragma once

#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <vulkan/vulkan.h>

namespace engine::render::vk {

/// Raised inside the renderer's Vulkan code only; the public entry points turn it into an error
/// value.
class VulkanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline void check(VkResult result, const char* what) {
  if (result != VK_SUCCESS)
    throw VulkanError(fmt::format("{} failed (VkResult {})", what, static_cast<int>(result)));
}

}  // namespace engine::render::vk
