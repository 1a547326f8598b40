#include <cmath>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/shapes.hpp"
#include "tests/engine/render/headless_fixture.hpp"

namespace {

using namespace engine::render;

class ExposureRenderTest : public test::HeadlessRender {
 protected:
  // A camera 2 m from an unlit square of `value` that fills its view, tone mapping off, so the
  // picture is the value times the compensation.
  RenderFrame scene(float value, std::optional<AutoExposure> auto_exposure) {
    StandardMaterial flat;
    flat.base_color = glm::vec4(value, value, value, 1.0f);
    flat.unlit = true;
    RenderFrame frame;
    frame.cameras.push_back(camera_at({0.0f, 0.0f, 2.0f}));
    frame.cameras.back().camera.tonemapping = Tonemapping::None;
    frame.cameras.back().auto_exposure = auto_exposure;
    frame.meshes.push_back(
        {meshes.add(rectangle({4.0f, 4.0f})), materials.add(flat), glm::mat4(1.0f), {}});
    frame.delta_seconds = 1.0f / 60.0f;
    return frame;
  }
  // The compensation in EV the last of `frames` frames showed.
  float compensation_after(const RenderFrame& frame, float value, int frames,
                           const std::string& name) {
    for (int i = 1; i < frames; ++i) (void)renderer->render(frame, assets());
    test::Pixels pixels = render(frame, name);
    return std::log2(pixels.linear(32, 32).g / value);
  }
};

AutoExposure mode(float range, float low, float high, float brighten, float darken,
                  float transition) {
  return {-range, range, low, high, brighten, darken, transition};
}

// One second at 60 frames a second in each of the game's modes: far from its target the
// compensation moves at the mode's speed (brightening a dark scene, darkening a bright one); the
// fast mode reaches its target (mid-grey for the histogram's mean bin); without auto exposure
// the camera's own exposure alone applies.
TEST_F(ExposureRenderTest, TheCompensationFollowsTheSceneAtTheModesSpeed) {
  const AutoExposure normal = mode(4.0f, 0.15f, 0.85f, 0.8f, 0.5f, 2.0f);
  const AutoExposure bodycam = mode(14.0f, 0.01f, 0.99f, 8.0f, 25.0f, 0.1f);
  const AutoExposure camera = mode(8.0f, 0.05f, 0.95f, 0.6f, 0.6f, 0.8f);
  struct Case {
    const char* name;
    float value;
    std::optional<AutoExposure> auto_exposure;
    float compensation;
  };
  const Case cases[] = {
      {"dark, normal", 0.02f, normal, 0.8f},      {"bright, normal", 1.2f, normal, -0.5f},
      {"dark, bodycam", 0.02f, bodycam, 3.281f},  // -(the mean bin's centre, -3.281 EV)
      {"dark, slow camera", 0.02f, camera, 0.6f}, {"off", 0.02f, std::nullopt, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // a fresh renderer: no state from the case before
    EXPECT_NEAR(compensation_after(scene(c.value, c.auto_exposure), c.value, 60,
                                   std::string("exposure_") + c.name),
                c.compensation, 0.05f);
  }
}

TEST_F(ExposureRenderTest, SwitchingAutoExposureOffAndOnStartsAgainFromTheManualExposure) {
  const AutoExposure normal = mode(4.0f, 0.15f, 0.85f, 0.8f, 0.5f, 2.0f);
  RenderFrame on = scene(0.02f, normal);
  EXPECT_NEAR(compensation_after(on, 0.02f, 60, "exposure_on"), 0.8f, 0.05f);
  RenderFrame off = on;
  off.cameras.back().auto_exposure.reset();
  EXPECT_NEAR(compensation_after(off, 0.02f, 1, "exposure_off"), 0.0f, 0.03f);
  EXPECT_NEAR(compensation_after(on, 0.02f, 30, "exposure_on_again"), 0.4f, 0.05f);
}

}  // namespace
