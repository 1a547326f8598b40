#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/frame.hpp"

namespace engine::render {

struct RendererOptions {
  /// Loads the Khronos validation layer and logs its findings (debug runs; needs the layer
  /// installed).
  bool validation = false;
  /// Presentation waits for the display's refresh (FIFO) when on.
  bool vsync = true;
  /// Headless: the image read back holds sRGB-encoded bytes either way, stored in an sRGB format,
  /// or, when off, in a linear one that the renderer encodes for itself as it does for windows
  /// whose swapchain offers no sRGB format.
  bool headless_srgb_format = true;
};

/// What a windowed renderer needs from the window system, so no window or Vulkan type shows here.
struct SurfaceSource {
  std::vector<std::string> instance_extensions;
  /// Makes a surface for the given VkInstance; returns the VkSurfaceKHR, 0 on failure.
  std::function<std::uint64_t(void* vk_instance)> create_surface;
  /// The drawable size in physical pixels.
  std::function<std::pair<std::uint32_t, std::uint32_t>()> drawable_size;
};

/// Draws `RenderFrame`s with Vulkan: into a swapchain, or headless into an image whose pixels can
/// be read back. Each frame: every camera into its target's HDR image, tone mapping into the
/// target, then the 2D list over the window's image.
class Renderer {
 public:
  static std::expected<Renderer, std::string> create_headless(std::uint32_t width,
                                                              std::uint32_t height,
                                                              RendererOptions options = {});
  static std::expected<Renderer, std::string> create_windowed(SurfaceSource source,
                                                              RendererOptions options = {});

  Renderer(Renderer&&) noexcept;
  Renderer& operator=(Renderer&&) noexcept;
  ~Renderer();

  std::expected<void, std::string> render(const RenderFrame& frame, const RenderAssets& assets);

  /// Waits until the GPU has finished the last frame.
  std::expected<void, std::string> finish();

  /// Waits until the next `render` can record at once: the GPU is done with the frame before the
  /// last (two frames are in flight). `render` waits for it by itself; calling this first keeps
  /// the wait apart, to do other work meanwhile or to measure it.
  std::expected<void, std::string> wait_for_frame_slot();

  /// The window image of the last frame as RGBA8 (sRGB-encoded), top row first. Headless only.
  std::expected<std::vector<std::uint8_t>, std::string> read_pixels();

  std::uint32_t width() const;
  std::uint32_t height() const;
  /// Headless: a new target of this size. Windowed: the swapchain follows the window next frame.
  void resize(std::uint32_t width, std::uint32_t height);
  /// Takes effect on the next frame by re-creating the swapchain.
  void set_vsync(bool vsync);
  const std::string& device_name() const;

 private:
  struct Impl;
  explicit Renderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// Points the Vulkan loader at Mesa's software driver (lavapipe) when the environment chooses no
/// driver; tests and benchmarks call it so they run the same on machines without a GPU.
void use_software_driver_if_unset();

}  // namespace engine::render
