/*
 * Sets up Vulkan in two steps: the constructor creates the instance and, when wanted and
 * installed, sends validation messages to the log; select_device then picks a physical device and
 * creates the logical device, its queue and a command pool. Between the two a caller can create a
 * surface from the instance and pass it on, which makes presentation support a condition of the
 * choice. Until select_device has run, device is null and find_memory_type has no types to search.
 * The destructor handles either stage.
 */
#include "engine/render/vulkan/context.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/log/log.hpp"
#include "engine/render/vulkan/vk_check.hpp"

namespace engine::render::vk {
namespace {

constexpr const char* kTarget = "engine::render";
constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

// QUARVEL_VULKAN_VALIDATION overrides the renderer's option: "1" turns validation on, "fatal"
// also stops the program at the first error, so a test run cannot pass over one.
enum class ValidationOverride { None, On, Fatal };

// Unset or any other text gives None, which leaves the caller's option as it is, so the variable
// can turn validation on but not off.
ValidationOverride validation_override() {
  const char* value = std::getenv("QUARVEL_VULKAN_VALIDATION");
  if (!value) return ValidationOverride::None;
  const std::string_view text(value);
  return text == "fatal" ? ValidationOverride::Fatal
         : text == "1"   ? ValidationOverride::On
                         : ValidationOverride::None;
}

// Whatever is not an error is logged as a warning, which fits because the messenger subscribes to
// those two severities alone. The fatal argument is the messenger's pUserData and is tested only
// for null.
VKAPI_ATTR VkBool32 VKAPI_CALL on_validation_message(
    VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT,
    const VkDebugUtilsMessengerCallbackDataEXT* data, void* fatal) {
  if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
    engine::log::error(kTarget, "Vulkan: {}", data->pMessage);
    if (fatal) std::abort();
  } else {
    engine::log::warn(kTarget, "Vulkan: {}", data->pMessage);
  }
  // False lets the Vulkan call that raised the message carry on.
  return VK_FALSE;
}

bool layer_available(const char* name) {
  std::uint32_t count = 0;
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vkEnumerateInstanceLayerProperties(&count, layers.data());
  for (const VkLayerProperties& layer : layers) {
    if (std::strcmp(layer.layerName, name) == 0) return true;
  }
  return false;
}

}  // namespace

Context::Context(const std::vector<std::string>& instance_extensions, bool validation) {
  std::vector<const char*> extensions;
  // These pointers borrow from instance_extensions, whose strings must stay alive until
  // vkCreateInstance has run.
  for (const std::string& e : instance_extensions) extensions.push_back(e.c_str());
  std::vector<const char*> layers;
  const ValidationOverride forced = validation_override();
  validation = validation || forced != ValidationOverride::None;
  if (validation) {
    if (layer_available(kValidationLayer)) {
      layers.push_back(kValidationLayer);
      extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    } else {
      engine::log::warn(kTarget, "Validation requested but {} is not installed", kValidationLayer);
      // Cleared so that no messenger is created below: its extension was not requested from the
      // instance.
      validation = false;
    }
  }
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "quarvel-client";
  app.pEngineName = "engine";
  app.apiVersion = VK_API_VERSION_1_3;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;
  info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
  info.ppEnabledLayerNames = layers.data();
  check(vkCreateInstance(&info, nullptr, &instance), "vkCreateInstance");
  if (validation) {
    // This is an extension function, so its address is looked up through the instance, which must
    // exist by now.
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    VkDebugUtilsMessengerCreateInfoEXT messenger{
        VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messenger.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messenger.pfnUserCallback = on_validation_message;
    // Any non-null pointer marks the messenger fatal; it is never read.
    if (forced == ValidationOverride::Fatal) messenger.pUserData = this;
    if (create)
      check(create(instance, &messenger, nullptr, &messenger_), "vkCreateDebugUtilsMessengerEXT");
  }
}

// Keeps the best-scoring device among those that pass the version, feature and queue checks, then
// creates everything that hangs off it. Throws VulkanError when no device passes. A null surface
// means headless: presentation is not checked and the swapchain extension is left out.
void Context::select_device(VkSurfaceKHR surface) {
  std::uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  int best_score = -1;
  for (VkPhysicalDevice candidate : devices) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(candidate, &props);
    // Checked before the feature query, because an older device does not know the 1.3 feature
    // struct chained there.
    if (props.apiVersion < VK_API_VERSION_1_3) continue;
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &f13};
    vkGetPhysicalDeviceFeatures2(candidate, &features);
    // Point-light shadows are sampled as a cube array. Compute shaders built for Vulkan 1.3 give
    // their work-group size by id, which needs maintenance4 (every 1.3 device has it).
    if (!f13.dynamicRendering || !f13.synchronization2 || !f13.maintenance4 ||
        !features.features.imageCubeArray)
      continue;
    std::uint32_t family_count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(candidate, &family_count, nullptr);
    std::vector<VkQueueFamilyProperties> families(family_count);
    vkGetPhysicalDeviceQueueFamilyProperties(candidate, &family_count, families.data());
    for (std::uint32_t i = 0; i < family_count; ++i) {
      if (!(families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
      // The renderer has a single queue, so the same family must both draw and present; a graphics
      // family that cannot present is passed over for a later one.
      if (surface != VK_NULL_HANDLE) {
        VkBool32 present = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(candidate, i, surface, &present);
        if (!present) continue;
      }
      int score = props.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU     ? 3
                  : props.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ? 2
                                                                               : 1;
      // Strictly greater, so the first listed wins a tie: integrated (2), discrete (3), discrete
      // (3) selects the second device. Starting from -1 lets a lone device of score 1 be chosen.
      if (score > best_score) {
        best_score = score;
        physical_device = candidate;
        queue_family = i;
        properties = props;
      }
      // The score depends on the device alone, so its first fitting family settles the matter.
      break;
    }
  }
  if (physical_device == VK_NULL_HANDLE)
    throw VulkanError(
        "no Vulkan 1.3 device with dynamic rendering, maintenance4 and cube arrays found");
  device_name = properties.deviceName;
  vkGetPhysicalDeviceMemoryProperties(physical_device, &memory_);

  VkPhysicalDeviceFeatures supported;
  vkGetPhysicalDeviceFeatures(physical_device, &supported);
  VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  f13.dynamicRendering = VK_TRUE;
  f13.synchronization2 = VK_TRUE;
  f13.maintenance4 = VK_TRUE;
  VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &f13};
  // Anisotropy is optional, unlike the features required above: enabling an unsupported one would
  // make device creation fail. Without it, max_anisotropy becomes 1.
  features.features.samplerAnisotropy = supported.samplerAnisotropy;
  features.features.imageCubeArray = VK_TRUE;
  max_anisotropy = supported.samplerAnisotropy ? properties.limits.maxSamplerAnisotropy : 1.0f;

  float priority = 1.0f;
  VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue_info.queueFamilyIndex = queue_family;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;
  const char* swapchain_extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
  // The features travel in the pNext chain, so pEnabledFeatures has to stay null.
  VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &features};
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue_info;
  if (surface != VK_NULL_HANDLE) {
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &swapchain_extension;
  }
  check(vkCreateDevice(physical_device, &info, nullptr, &device), "vkCreateDevice");
  vkGetDeviceQueue(device, queue_family, 0, &queue);

  VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Lets command buffers from this pool be reset one at a time instead of only with the whole
  // pool.
  pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool.queueFamilyIndex = queue_family;
  check(vkCreateCommandPool(device, &pool, nullptr, &command_pool), "vkCreateCommandPool");
  engine::log::info(kTarget, "Rendering with {}", device_name);
}

// Returns the lowest memory type index that is set in type_bits and has at least the wanted flags;
// extra flags do not matter. With type_bits 0b0110, type 0 is skipped, type 1 is rejected if it
// lacks a wanted flag, and type 2 is returned if it has them all. Throws VulkanError when nothing
// fits.
std::uint32_t Context::find_memory_type(std::uint32_t type_bits,
                                        VkMemoryPropertyFlags wanted) const {
  for (std::uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
    if ((type_bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & wanted) == wanted)
      return i;
  }
  throw VulkanError("no suitable memory type");
}

// Tears down in reverse order of creation: the device goes before the instance, and so does the
// messenger, whose destroy function is looked up through the instance. Null checks cover a context
// for which select_device never ran or failed early.
Context::~Context() {
  if (device != VK_NULL_HANDLE) {
    // The pool and device may not be destroyed while the queue still has work running.
    vkDeviceWaitIdle(device);
    vkDestroyCommandPool(device, command_pool, nullptr);
    vkDestroyDevice(device, nullptr);
  }
  if (messenger_ != VK_NULL_HANDLE) {
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy) destroy(instance, messenger_, nullptr);
  }
  // The surface, owned by the renderer, is destroyed before this runs.
  if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

}  // namespace engine::render::vk
