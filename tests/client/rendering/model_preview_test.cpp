// The spawn menu's previews in the running client, without a GPU: what is drawn, in which
// order, for how long, and what a changing asset list or a new game does to them.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ecs/hierarchy.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/components.hpp"
#include "engine/render/gltf_scene.hpp"
#include "engine/render/lights.hpp"
#include "engine/render/material.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "src/protocol/debug_format.hpp"
#include "tests/client/rendering/model_preview_fixture.hpp"

namespace client::rendering::model_preview {
namespace {

namespace protocol = quarvel::protocol;
using engine::Entity;

// Goes through the catalogue's own item_look, so a look built here equals the key under which the
// preview is kept. Built-in types pass no file.
std::uint64_t look_of(protocol::WorldObjectType type, std::string_view file = {}) {
  return ui::spawnmenu::item_look(type, file);
}
const protocol::WorldObjectType kBox{protocol::WorldObjectType::DynamicBox{}};
const protocol::WorldObjectType kRouter{protocol::WorldObjectType::Fritzbox{}};
const protocol::WorldObjectType kFog{protocol::WorldObjectType::FogMachine{}};
protocol::WorldObjectType custom(std::uint32_t id) {
  return {protocol::WorldObjectType::Custom{protocol::AssetId{id}}};
}

// Runs the fixture without its render plugin, so these tests follow entities, the queue and image
// handles and never look at pixels.
class ModelPreviewTest : public ModelPreviewFixture {
 protected:
  Entity camera() { return driver.single<PreviewCamera>(); }
  // Empty when the query has no single match, so tests assert on it before dereferencing.
  std::optional<Entity> model() {
    auto found = driver.world().query<Entity, engine::With<PreviewModel>>().single();
    if (!found) return std::nullopt;
    return std::get<0>(*found);
  }
  // The look being drawn now, and the frames it took from its start to its image.
  std::uint64_t drawing() { return previews().current ? previews().current->look : 0; }
  // Gives up after 100 frames, so a look that never gets its image returns 100 instead of hanging
  // the test.
  int frames_to_finish(std::uint64_t look) {
    int frames = 0;
    while (!previews().preview_of(look) && frames < 100) {
      step();
      ++frames;
    }
    return frames;
  }
};

TEST_F(ModelPreviewTest, TheFirstGameFrameDrawsEveryItemLastFirstAFrameEach) {
  driver.go_to(AppState::InGame);
  // The last entry first, the box at index 0 last.
  EXPECT_EQ(drawing(), look_of(kFog));
  ASSERT_TRUE(model());
  // Equality, not a bit test: the model must be on the preview layer and on no other.
  EXPECT_EQ(driver.world().get<engine::render::RenderLayers>(*model())->mask, 1u << kPreviewLayer);
  const auto& settings = *driver.world().get<engine::render::Camera3d>(camera());
  EXPECT_TRUE(settings.is_active);
  EXPECT_EQ(settings.order, -100);
  // Fits the framing rule of the collider bounds test, with a longest side of 0.6 centred 0.2 up:
  // m = 1.08, so x = z = 0.7 × 1.08 and y = 0.2 + 0.5 × 1.08.
  EXPECT_EQ(driver.world().get<engine::Transform>(camera())->translation,
            glm::vec3(0.756f, 0.74f, 0.756f));
  // Drawn in the frame that started it, kept in the next, which starts the next item.
  EXPECT_EQ(frames_to_finish(look_of(kFog)), 1);
  EXPECT_EQ(drawing(), look_of(kRouter));
  ASSERT_TRUE(model());
  // The router comes from a scene that has to load, so it may take more than one frame, hence the
  // wait below instead of an exact count.
  EXPECT_TRUE(driver.world().has<engine::render::SceneRoot>(*model()));
  ASSERT_TRUE(frames_until([&] { return drawing() == look_of(kBox); }));
  EXPECT_NE(previews().preview_of(look_of(kRouter)), nullptr);
  ASSERT_TRUE(frames_until([&] { return all_drawn(); }));
  // One more frame with nothing queued, after which the model must be gone and the camera switched
  // off.
  driver.frame();
  EXPECT_FALSE(model());
  EXPECT_FALSE(driver.world().get<engine::render::Camera3d>(camera())->is_active);
}

TEST_F(ModelPreviewTest, EverythingASceneSpawnsUnderTheModelIsOnThePreviewLayer) {
  driver.go_to(AppState::InGame);
  ASSERT_TRUE(frames_until([&] { return drawing() == look_of(kRouter); }));
  // The scene's entities appear some frames after the root, so wait until the first child exists
  // and has its layers before walking the tree.
  ASSERT_TRUE(frames_until([&] {
    const auto* children = driver.world().get<engine::Children>(*model());
    return children && children->size() > 0 &&
           driver.world().has<engine::render::RenderLayers>(children->entities[0]);
  }));
  // Walks the whole tree below the model with an explicit stack, since a scene can nest to any
  // depth and one entity without the layer is a failure.
  std::vector<Entity> pending{*model()};
  int visited = 0;
  while (!pending.empty()) {
    const Entity entity = pending.back();
    pending.pop_back();
    ++visited;
    const auto* layers = driver.world().get<engine::render::RenderLayers>(entity);
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->mask, 1u << kPreviewLayer);
    if (const auto* children = driver.world().get<engine::Children>(entity))
      for (Entity child : *children) pending.push_back(child);
  }
  // Guards against a walk that saw only the root and so proved nothing about the scene.
  EXPECT_GT(visited, 1);
}

TEST_F(ModelPreviewTest, AMissingAssetIsDrawnAsACubeAndAgainWithItsModelOnceCached) {
  // Listed but not cached: the item is in the catalogue, yet there is no file to load.
  add_model_asset(7, "lamp.glb", false);
  driver.go_to(AppState::InGame);
  const std::uint64_t lamp = look_of(custom(7), "lamp.glb");
  EXPECT_EQ(drawing(), lamp);
  ASSERT_TRUE(model());
  const auto* material = driver.world().get<engine::render::MeshMaterial3d>(*model());
  ASSERT_NE(material, nullptr);  // the grey stand-in
  ASSERT_TRUE(frames_until([&] { return all_drawn(); }));
  // The look has an image but is not marked as drawn with its model, which is what leaves it open
  // to a second drawing.
  EXPECT_FALSE(previews().model_rendered.contains(lamp));

  // Same id and file name, so the look is unchanged and the new drawing belongs to the same entry.
  add_model_asset(7, "lamp.glb", true);
  step();
  EXPECT_EQ(drawing(), lamp);
  ASSERT_TRUE(model());
  EXPECT_TRUE(driver.world().has<engine::render::SceneRoot>(*model()));
  ASSERT_TRUE(frames_until([&] { return !previews().current; }));
  EXPECT_TRUE(previews().model_rendered.contains(lamp));
  // Drawn with its model once: not queued a third time.
  driver.world().resource_mut<systems::ClientAssetManager>()->needed_assets.clear();
  // Frames in which a wrong third drawing would show up, after the asset manager has been accessed
  // for writing.
  driver.frames(3);
  EXPECT_FALSE(previews().current);
  EXPECT_TRUE(previews().queue.empty());
}

TEST_F(ModelPreviewTest, AListThatRenamesAnIdGetsThePreviewOfItsNewFile) {
  add_model_asset(7, "lamp.glb", true);
  driver.go_to(AppState::InGame);
  ASSERT_TRUE(frames_until([&] { return all_drawn(); }));
  // A copy of the handle, so the comparison at the end does not rely on a pointer obtained before
  // more previews were added.
  const auto lamp_image = *previews().preview_of(look_of(custom(7), "lamp.glb"));
  add_model_asset(7, "chair.glb", true);  // same length, another file under the same id
  // all_drawn goes by the current catalogue, so the old file's preview does not count for the
  // renamed item.
  ASSERT_TRUE(frames_until([&] { return all_drawn(); }));
  const auto* chair_image = previews().preview_of(look_of(custom(7), "chair.glb"));
  ASSERT_NE(chair_image, nullptr);
  EXPECT_NE(*chair_image, lamp_image);
}

// With m as 1.8 times the longest side, the camera stands at the centre plus m × (0.7, 0.5, 0.7).
// For "flat", m = 0.9 gives (0.25 + 0.63, 0.05 + 0.45, 0.1 + 0.63) = (0.88, 0.5, 0.73). Bounds
// without extent or with NaN are replaced by a unit box at the origin, where m = 1.8.
TEST_F(ModelPreviewTest, TheCameraFramesAModelByItsColliderBoundsAndBadBoundsAsAUnitBox) {
  const float nan = std::nanf("");
  const struct {
    std::string name;
    protocol::Aabb bounds;
    glm::vec3 camera, target;
  } cases[] = {
      // Centre (0, 1, 0); m = 1.8 x 2 = 3.6.
      {"tall", {{-1, 0, -1}, {1, 2, 1}}, {2.52f, 2.8f, 2.52f}, {0, 1, 0}},
      {"flat", {{0, 0, 0}, {0.5f, 0.1f, 0.2f}}, {0.88f, 0.5f, 0.73f}, {0.25f, 0.05f, 0.1f}},
      {"empty", {{1, 1, 1}, {1, 1, 1}}, {1.26f, 0.9f, 1.26f}, {0, 0, 0}},
      {"NaN", {{nan, 0, 0}, {nan, 1, 1}}, {1.26f, 0.9f, 1.26f}, {0, 0, 0}},
  };
  // The bounds come with the listing, so the framing can be tested without caching any file.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    add_model_asset(10 + static_cast<std::uint32_t>(i), cases[i].name, false, cases[i].bounds);
  driver.go_to(AppState::InGame);
  for (std::size_t drawn = 0; drawn < std::size(cases); ++drawn) {
    ASSERT_TRUE(previews().current);
    const std::uint64_t look = previews().current->look;
    // Finds the case by its look, so the order among the four does not matter. They must all come
    // before the built-in items, though, or the search runs off the end and the assertion below
    // fails.
    std::size_t i = 0;
    while (i < std::size(cases) &&
           look != look_of(custom(10 + static_cast<std::uint32_t>(i)), cases[i].name))
      ++i;
    ASSERT_LT(i, std::size(cases));
    SCOPED_TRACE(cases[i].name);
    const engine::Transform& eye = *driver.world().get<engine::Transform>(camera());
    EXPECT_NEAR(eye.translation.x, cases[i].camera.x, 1e-5f);
    EXPECT_NEAR(eye.translation.y, cases[i].camera.y, 1e-5f);
    EXPECT_NEAR(eye.translation.z, cases[i].camera.z, 1e-5f);
    const glm::vec3 towards = glm::normalize(cases[i].target - cases[i].camera);
    // Two unit vectors have a dot product of 1 only when they point the same way, so this checks
    // the aim but not the roll.
    EXPECT_NEAR(glm::dot(eye.forward(), towards), 1.0f, 1e-5f);
    frames_to_finish(look);  // which starts the next
  }
}

TEST_F(ModelPreviewTest, AModelThatFailsToLoadGetsNoPreviewAndIsCleanedUp) {
  add_model_asset(7, "broken.glb", true);
  // Has to follow add_model_asset, which writes a valid model to this path; the asset stays marked
  // as cached while its content no longer parses.
  test::write_file(quarvel::app_dirs::asset_cache_root() / "broken.glb", "not a model");
  driver.go_to(AppState::InGame);
  const std::uint64_t broken = look_of(custom(7), "broken.glb");
  ASSERT_EQ(drawing(), broken);
  // The limit is far below the usual 200, so a failed load must be given up promptly and not hold
  // up the queue. An idle queue also ends the wait, as drawing() is then 0.
  ASSERT_TRUE(frames_until([&] { return drawing() != broken; }, 20));
  EXPECT_EQ(previews().preview_of(broken), nullptr);
  // Only the model of the render that came after it is left.
  EXPECT_EQ(driver.app().entities_with<PreviewModel>().size(), previews().current ? 1u : 0u);
}

// Each game is left while a preview is being drawn.
TEST_F(ModelPreviewTest, EveryGameHasOneCameraTwoLightsAndOneModelAtATime) {
  // Three rounds, so that a camera, light or model left over from one game would raise the counts
  // in the next.
  for (int game = 0; game < 3; ++game) {
    driver.go_to(AppState::InGame);
    driver.frame();
    EXPECT_EQ(driver.app().entities_with<PreviewCamera>().size(), 1u);
    EXPECT_EQ(driver.app().entities_with<PreviewModel>().size(), 1u);
    const auto lights = driver.app().entities_with<PreviewLight>();
    ASSERT_EQ(lights.size(), 2u);
    float illuminance = 0.0f;
    for (Entity light : lights)
      illuminance += driver.world().get<engine::render::DirectionalLight>(light)->illuminance;
    // Summed over both lights, so the check does not depend on the order in which they are found.
    EXPECT_EQ(illuminance, 13'000.0f);
    driver.go_to(AppState::MainMenu);
    // Leaving drops finished previews as well as the one in progress, so the next game starts
    // drawing from nothing.
    EXPECT_TRUE(previews().previews.empty());
    EXPECT_FALSE(previews().current);
    EXPECT_TRUE(driver.app().entities_with<PreviewLight>().empty());
  }
}

}  // namespace
}  // namespace client::rendering::model_preview
