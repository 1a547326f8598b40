/*
 * Opens the SDL window and ties it to the app's frame. WindowPlugin::build starts SDL, creates the
 * window, publishes its state and a surface source for the renderer, then installs two systems and
 * the runner. From then on each update polls events early in the frame and applies changed Window
 * settings at its end. If a step of the opening fails, build logs the reason, requests exit status
 * 1 and returns before the systems and runner are installed.
 */
#include "engine/window/window_plugin.hpp"

#include <memory>
#include <vector>

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/display.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"

namespace engine::window {
namespace {

constexpr const char* kTarget = "engine::window";

/// Resource: the SDL window, closed with the last copy of the resource.
struct SdlWindow {
  std::shared_ptr<SDL_Window> window;
};

// What apply_window_settings last passed to SDL, kept between frames so that SDL is called only on
// a change. The cursor defaults match a fresh window: visible and not grabbed.
struct AppliedSettings {
  std::string title;
  bool cursor_visible = true;
  CursorGrabMode grab = CursorGrabMode::None;
  bool vsync = true;
};

// Both callbacks hold a copy of the shared pointer, so the window stays open as long as the
// renderer keeps the source.
render::SurfaceSource surface_source(std::shared_ptr<SDL_Window> window) {
  render::SurfaceSource source;
  unsigned count = 0;
  // Asked twice: the first call only gives the count that sizes the array for the second.
  SDL_Vulkan_GetInstanceExtensions(window.get(), &count, nullptr);
  std::vector<const char*> names(count);
  SDL_Vulkan_GetInstanceExtensions(window.get(), &count, names.data());
  for (const char* name : names) source.instance_extensions.emplace_back(name);
  source.create_surface = [window](void* instance) -> std::uint64_t {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (!SDL_Vulkan_CreateSurface(window.get(), static_cast<VkInstance>(instance), &surface)) {
      engine::log::error(kTarget, "Cannot make a Vulkan surface: {}", SDL_GetError());
      // Zero is the null surface handle, so the caller can tell that creation failed.
      return 0;
    }
    return reinterpret_cast<std::uint64_t>(surface);
  };
  source.drawable_size = [window]() {
    int w = 0, h = 0;
    SDL_Vulkan_GetDrawableSize(window.get(), &w, &h);
    // A minimized window counts as 0x0 whatever size SDL still reports, as there is nothing to
    // show.
    if (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_MINIMIZED) w = h = 0;
    return std::pair<std::uint32_t, std::uint32_t>(static_cast<std::uint32_t>(std::max(w, 0)),
                                                   static_cast<std::uint32_t>(std::max(h, 0)));
  };
  return source;
}

}  // namespace

void WindowPlugin::build(App& app) const {
  // Comes first, so the input resources and messages exist even when no window can be opened.
  add_input_types(app);
  prefer_native_video_driver();
  // A windowed app without a window cannot be used: end it with an error status, not silently.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    engine::log::error(kTarget, "Cannot start the window system: {}",
                       no_window_reason(SDL_GetError()));
    app.world().write_message(AppExit::error(1));
    return;
  }
  if (auto unusable = unusable_video_driver()) {
    engine::log::error(kTarget, "Cannot start the window system: {}", *unusable);
    app.world().write_message(AppExit::error(1));
    // SDL counts the starts of each subsystem. This undoes only the start made above, so one made
    // earlier by open_display stays in force.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    return;
  }
  SDL_Window* raw =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                       static_cast<int>(width), static_cast<int>(height),
                       SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!raw) {
    engine::log::error(kTarget, "Cannot open the window: {}", SDL_GetError());
    app.world().write_message(AppExit::error(1));
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    return;
  }
  // Runs when the last copy is dropped. The window has to go before the video system it belongs
  // to.
  std::shared_ptr<SDL_Window> window(raw, [](SDL_Window* w) {
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
  });
  // Typed characters arrive as SDL_TEXTINPUT events only while text input is on.
  SDL_StartTextInput();
  int logical_w = 0, logical_h = 0, physical_w = 0, physical_h = 0;
  // The size asked for is in logical pixels, and the system may grant another, so both sizes are
  // read back. 1280 logical and 1920 physical give a factor of 1.5.
  SDL_GetWindowSize(raw, &logical_w, &logical_h);
  SDL_Vulkan_GetDrawableSize(raw, &physical_w, &physical_h);
  Window state;
  state.title = title;
  state.vsync = vsync;
  state.physical_width = static_cast<std::uint32_t>(physical_w);
  state.physical_height = static_cast<std::uint32_t>(physical_h);
  state.scale_factor =
      logical_w > 0 ? static_cast<float>(physical_w) / static_cast<float>(logical_w) : 1.0f;
  // Replaces the default Window that add_input_types registered.
  app.insert_resource(state);
  app.insert_resource(SdlWindow{window});
  app.insert_resource(render::PrimaryWindowSurface{surface_source(window)});
  app.add_systems(PreUpdate, system<poll_window_events>());
  app.add_systems(Last, system<apply_window_settings>());
  app.set_runner(run_windowed);
  engine::log::info(kTarget, "Window open on {} ({}x{} physical, scale {})",
                    SDL_GetCurrentVideoDriver(), physical_w, physical_h, state.scale_factor);
}

void poll_window_events(World& world) {
  // A key pressed and released within one batch of events ends up not held, yet both just_pressed
  // and just_released report it.
  begin_input_frame(world);
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle_sdl_event(world, event);
}

void apply_window_settings(World& world) {
  const SdlWindow* sdl = world.get_resource<SdlWindow>();
  const Window* window = world.get_resource<Window>();
  if (!sdl || !window) return;
  AppliedSettings& applied = world.local<AppliedSettings>();
  if (applied.title != window->title) {
    SDL_SetWindowTitle(sdl->window.get(), window->title.c_str());
    applied.title = window->title;
  }
  if (applied.cursor_visible != window->cursor_visible) {
    SDL_ShowCursor(window->cursor_visible ? SDL_ENABLE : SDL_DISABLE);
    applied.cursor_visible = window->cursor_visible;
  }
  if (applied.grab != window->cursor_grab) {
    // Locked hides the cursor's movement and reports only relative motion; confined keeps it
    // inside.
    bool locked = window->cursor_grab == CursorGrabMode::Locked;
    // Switching relative mode off may fail unnoticed; only a refused lock is worth a warning. The
    // mode is recorded as applied either way, so the warning is not repeated each frame.
    if (SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE) != 0 && locked) {
      engine::log::warn(kTarget, "Cursor lock is not available: {}", SDL_GetError());
    }
    SDL_SetWindowGrab(sdl->window.get(),
                      window->cursor_grab == CursorGrabMode::Confined ? SDL_TRUE : SDL_FALSE);
    applied.grab = window->cursor_grab;
  }
  // The renderer reads its own settings, so VSync and the scale are copied over, the override
  // winning over the system's factor. Write access is taken only when one of them differs.
  if (const auto* settings = world.get_resource<render::RenderSettings>();
      settings && (settings->vsync != window->vsync ||
                   settings->scale_factor != window->effective_scale_factor())) {
    auto writable = world.resource_mut<render::RenderSettings>();
    writable->vsync = window->vsync;
    writable->scale_factor = window->effective_scale_factor();
  }
}

int run_windowed(App& app) {
  while (true) {
    app.update();
    // Looked at after the update, so the frame in which an exit is requested still runs to its
    // end.
    if (std::optional<AppExit> exit = app.take_exit()) return exit->code;
  }
}

}  // namespace engine::window
