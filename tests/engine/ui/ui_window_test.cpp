// A small windowed UI app: a panel with a line of text and a button that lights up under the
// mouse, driven by synthetic mouse events through the real window and renderer.

#include <cstdlib>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/window_plugin.hpp"

namespace engine::ui {
namespace {

const Color kIdle = Color::linear(0.2f, 0.2f, 0.2f);
const Color kHovered = Color::linear(0.0f, 0.5f, 1.0f);

struct Demo {
  Entity button;
  std::vector<InteractionState> seen;  // the button's state, frame by frame
};

void highlight_buttons(World& world) {
  for (auto [interaction, background] :
       world.query<const Interaction, BackgroundColor, With<Button>, Changed<Interaction>>()) {
    background->color = interaction.state == InteractionState::None ? kIdle : kHovered;
  }
}

void push_mouse_motion(int x, int y) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = 1;
  motion.motion.x = x;
  motion.motion.y = y;
  SDL_PushEvent(&motion);
}

// Frame 1: the mouse goes to a corner (wherever the display's pointer was); frame 4: onto the
// button, centred in the window; frame 7: off it again; frame 10: the window is closed.
void drive_mouse(World& world) {
  int& frame = world.local<int>();
  ++frame;
  auto demo = world.resource_mut<Demo>();
  demo->seen.push_back(world.get<Interaction>(demo.read().button)->state);
  if (frame == 1 || frame == 7) push_mouse_motion(5, 5);
  if (frame == 4) push_mouse_motion(160, 150);
  if (frame == 10) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
  }
}

TEST(UiWindow, AButtonLightsUpUnderTheMouse) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    GTEST_SKIP() << "no display (run under xvfb-run)";
  render::use_software_driver_if_unset();
  App app;
  app.add_plugins(window::WindowPlugin{"quarvel-client", 320, 240, false}, TransformPlugin{},
                  render::RenderPlugin{}, UiPlugin{});
  World& world = app.world();
  Entity root = world.spawn(Node{.justify_content = JustifyContent::Center,
                                 .align_items = AlignItems::Center,
                                 .width = percent(100),
                                 .height = percent(100)});
  Entity panel = world.spawn(Node{.flex_direction = FlexDirection::Column,
                                  .align_items = AlignItems::Center,
                                  .padding = UiRect::all(px(12))},
                             BackgroundColor{Color::linear(0.1f, 0.1f, 0.12f)},
                             BorderRadius::all(8));
  world.set_parent(panel, root);
  Entity label = world.spawn(Node{}, Text{"Hello", {}, 18}, TextColor{Color::white()});
  world.set_parent(label, panel);
  Entity button = world.spawn(Node{.width = px(100), .height = px(40)}, Button{},
                              BackgroundColor{kIdle});
  world.set_parent(button, panel);
  world.insert_resource(Demo{button, {}});
  app.add_systems(Update, systems<highlight_buttons, drive_mouse>());

  EXPECT_EQ(app.run(), 0);
  const auto& seen = world.resource<Demo>().seen;
  ASSERT_GE(seen.size(), 10u);
  EXPECT_EQ(seen[2], InteractionState::None);
  EXPECT_EQ(seen[5], InteractionState::Hovered);  // the motion of frame 4 is read in frame 5
  EXPECT_EQ(seen[8], InteractionState::None);
  EXPECT_EQ(world.get<BackgroundColor>(button)->color, kIdle);
}

}  // namespace
}  // namespace engine::ui
