/*
 * Runs a headless app with the render plugin, spawns entities, steps one frame at a time and reads
 * the picture back to see what was drawn. The fixture supplies a camera, a mesh and a material,
 * and each test adds what it wants to see. Pixels and components are checked only after a frame
 * has run, since the systems do their work then.
 */
#include <gtest/gtest.h>

#include "engine/ecs/hierarchy.hpp"
#include "engine/render/components.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/render/shapes.hpp"
#include "tests/support/harness/harness.hpp"

namespace {

using namespace engine::render;

class RenderPluginTest : public ::testing::Test {
 protected:
  // The 4 by 4 rectangle at the origin, seen from 2 units away, covers the middle of the picture.
  // Unlit white without tonemapping reads back as exactly 255, so the tests can compare whole
  // values.
  void SetUp() override {
    use_software_driver_if_unset();
    app.add_plugins(RenderPlugin{{64, 64}});
    auto& world = app.world();
    engine::Transform eye =
        engine::Transform::from_xyz(0.0f, 0.0f, 2.0f).looking_at(glm::vec3(0.0f));
    Camera3d camera;
    camera.tonemapping = Tonemapping::None;
    world.spawn(camera, eye);
    mesh = world.resource_mut<Assets<Mesh>>()->add(rectangle(glm::vec2(4.0f)));
    StandardMaterial white;
    white.unlit = true;
    material = world.resource_mut<Assets<StandardMaterial>>()->add(white);
  }

  // Runs a frame first, so changes made since the last call show. A failed read is recorded as a
  // test failure and gives all zeros.
  glm::ivec4 centre_pixel() {
    app.update_frames(1);
    auto pixels = app.world().resource<RenderContext>().renderer->read_pixels();
    EXPECT_TRUE(pixels.has_value());
    if (!pixels) return {};
    // Four bytes a pixel, row by row: row 32, column 32 of the 64-wide picture starts at byte (32
    // * 64 + 32) * 4 = 8320.
    const std::uint8_t* p = &(*pixels)[(32 * 64 + 32) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  test::HeadlessApp app = test::headless_app();
  MeshHandle mesh;
  StandardMaterialHandle material;
};

TEST_F(RenderPluginTest, DrawsMeshEntitiesThroughTheirCamera) {
  app.world().spawn(Mesh3d{mesh}, MeshMaterial3d{material}, engine::Transform{});
  EXPECT_EQ(centre_pixel(), glm::ivec4(255, 255, 255, 255));
}

TEST_F(RenderPluginTest, VisibilityFollowsTheHierarchy) {
  struct Case {
    Visibility parent;
    Visibility child;
    bool drawn;
  };
  // An inheriting child follows its parent, while a child's own Visible or Hidden wins over
  // whatever the parent says.
  const Case cases[] = {
      {Visibility::Inherited, Visibility::Inherited, true},
      {Visibility::Hidden, Visibility::Inherited, false},
      {Visibility::Hidden, Visibility::Visible, true},
      {Visibility::Visible, Visibility::Hidden, false},
  };
  auto& world = app.world();
  for (const Case& c : cases) {
    engine::Entity parent = world.spawn(c.parent, engine::Transform{});
    engine::Entity child =
        world.spawn(Mesh3d{mesh}, MeshMaterial3d{material}, c.child, engine::Transform{});
    world.set_parent(child, parent);
    EXPECT_EQ(centre_pixel().r, c.drawn ? 255 : 0)
        << "parent " << static_cast<int>(c.parent) << ", child " << static_cast<int>(c.child);
    // Read after `centre_pixel` has run the frame, so it reflects this case's parent and child.
    const InheritedVisibility* inherited = world.get<InheritedVisibility>(child);
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(inherited->visible, c.drawn);
    // Takes the child along too, or a drawn mesh would still cover the centre in the next case.
    world.despawn_recursive(parent);
  }
}

// Empty: it serves only as the type that names the gizmo group.
struct DebugLines {};

/// Resource: whether `draw_debug_box` draws this frame.
struct DrawDebugBox {
  bool on = false;
};

void draw_debug_box(engine::World& world) {
  if (world.resource<DrawDebugBox>().on)
    world.resource_mut<Gizmos>()->group<DebugLines>().cuboid(glm::mat4(1.0f),
                                                             {0.0f, 1.0f, 0.0f, 1.0f});
}

// Shapes last the frame they are added in; a switched-off group draws nothing.
TEST_F(RenderPluginTest, GizmosLastOneFrameAndFollowTheirGroup) {
  auto& world = app.world();
  world.resource_mut<GizmoConfigStore>()->register_group<DebugLines>();
  world.init_resource<DrawDebugBox>();
  app.add_systems(engine::Update, engine::system<draw_debug_box>());
  // Counts strongly green pixels after one frame. The limit on red leaves out white, whose green
  // is just as high.
  auto green_pixels = [&](bool draw) {
    world.resource_mut<DrawDebugBox>()->on = draw;
    app.update_frames(1);
    auto pixels = world.resource<RenderContext>().renderer->read_pixels();
    int count = 0;
    for (std::size_t i = 0; pixels && i < pixels->size(); i += 4)
      count += (*pixels)[i + 1] > 200 && (*pixels)[i] < 50;
    return count;
  };
  EXPECT_GT(green_pixels(true), 20);
  EXPECT_EQ(green_pixels(false), 0);  // not drawn again
  // The system still adds its box in the next call, so a count of 0 there comes from the group's
  // switch.
  world.resource_mut<GizmoConfigStore>()->config<DebugLines>().enabled = false;
  EXPECT_EQ(green_pixels(true), 0);
}

}  // namespace
