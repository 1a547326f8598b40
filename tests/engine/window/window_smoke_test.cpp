/*
 * Runs the engine with a real SDL window and checks the state left once the loop has ended. In one
 * test a per-frame system resizes, renames and then closes the window, and the results are read
 * from the render context, the window resource and SDL after run() returns. The other expects
 * run() to return 1 when no video driver can be used.
 */
#include <cstdlib>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/clipboard.hpp"
#include "engine/window/window.hpp"
#include "engine/window/window_plugin.hpp"

namespace {

// Resizes the window and toggles VSync on the way (both re-create the swapchain), then asks the
// window to close as a window manager would.
void drive_window(engine::World& world) {
  // The count is kept in the system's local storage between calls, so the steps below fall on
  // separate frames.
  int& frames = world.local<int>();
  ++frames;
  if (frames == 2) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    if (window) SDL_SetWindowSize(window, 400, 300);
  }
  if (frames == 3) {
    auto window = world.resource_mut<engine::window::Window>();
    window->vsync = true;
    window->title = "quarvel-client (renamed)";
    window->cursor_grab = engine::window::CursorGrabMode::Locked;
    window->cursor_visible = false;
  }
  // Closing waits until frame 6, so frames 4 and 5 still run with the new size and settings in
  // place.
  if (frames != 6) return;
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
}

TEST(WindowSmoke, OpensRendersAndExitsWithStatusZeroWhenClosed) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    GTEST_SKIP() << "no display (run under xvfb-run)";
  engine::render::use_software_driver_if_unset();
  engine::App app;
  app.add_plugins(engine::window::WindowPlugin{"quarvel-client", 320, 240, false});
  app.add_plugins(engine::render::RenderPlugin{});
  app.add_systems(engine::Update, engine::system<drive_window>());
  EXPECT_EQ(app.run(), 0);
  const auto* context = app.world().get_resource<engine::render::RenderContext>();
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context->renderer, nullptr) << "no renderer was made for the window";
  // The window opened 320 wide, so 400 here and in the window resource shows that both followed
  // the resize.
  EXPECT_EQ(context->renderer->width(), 400u);
  EXPECT_EQ(app.world().resource<engine::window::Window>().physical_width, 400u);
  SDL_Window* window = SDL_GetWindowFromID(1);
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "quarvel-client (renamed)");
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  ASSERT_TRUE(engine::window::set_clipboard_text("copied ✓"));
  EXPECT_EQ(engine::window::clipboard_text(), "copied ✓");
}

TEST(WindowSmoke, WithoutADisplayTheAppEndsWithAnError) {
  // An unusable video driver stands for a machine without a display.
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  engine::App app;
  app.add_plugins(engine::window::WindowPlugin{});
  // The variable is needed only while the plugin is added; run() reports the failure afterwards.
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(app.run(), 1);
}

}  // namespace
