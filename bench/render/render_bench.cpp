// The reference scene at 1280x720, headless: a 100 m ground plane, 200 textured boxes, 4 point
// lights, 1 spot light and 1 directional light. Prints the median frame time (submit to GPU done)
// and the CPU time per frame, of the rendering thread and of the whole process (on a software
// driver the process figure includes the rasterizer's threads). With a path argument the last
// frame is also written there as a PNG.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include <fmt/format.h>
#include <stb/stb_image_write.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/renderer.hpp"
#include "engine/render/shapes.hpp"

namespace {

using namespace engine::render;

double cpu_seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  use_software_driver_if_unset();
  auto created = Renderer::create_headless(1280, 720);
  if (!created) {
    fmt::print(stderr, "no renderer: {}\n", created.error());
    return 1;
  }
  Renderer& renderer = *created;
  Assets<Mesh> meshes;
  Assets<StandardMaterial> materials;
  Assets<Image> images;

  Image checker;
  checker.width = checker.height = 64;
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      std::uint8_t v = ((x / 8 + y / 8) % 2) ? 220 : 60;
      checker.pixels.insert(checker.pixels.end(), {v, v, v, 255});
    }
  }
  checker.sampler.anisotropy = 16;
  StandardMaterial box_material;
  box_material.base_color_texture = images.add(checker);
  StandardMaterialHandle textured = materials.add(box_material);
  StandardMaterial ground_material;
  ground_material.base_color = {0.3f, 0.35f, 0.3f, 1.0f};
  ground_material.perceptual_roughness = 0.9f;

  RenderFrame frame;
  CameraView camera;
  camera.world_from_view =
      glm::inverse(glm::lookAt(glm::vec3(0, 12, 40), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)));
  camera.camera.projection = PerspectiveProjection{1.2217305f, 0.1f, 500.0f};
  frame.cameras.push_back(camera);
  frame.meshes.push_back(
      {meshes.add(plane({100.0f, 100.0f})), materials.add(ground_material), glm::mat4(1.0f), {}});
  MeshHandle box = meshes.add(cuboid(glm::vec3(1.0f)));
  for (int i = 0; i < 200; ++i) {
    float x = static_cast<float>(i % 20) * 4.5f - 43.0f;
    float z = static_cast<float>(i / 20) * 4.5f - 30.0f;
    glm::mat4 placed =
        glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.5f + static_cast<float>(i % 3), z));
    frame.meshes.push_back(
        {box, textured, glm::rotate(placed, static_cast<float>(i) * 0.3f, glm::vec3(0, 1, 0)), {}});
  }
  for (int i = 0; i < 4; ++i) {
    PointLight light;
    light.intensity = 400'000.0f;
    light.range = 30.0f;
    frame.point_lights.push_back(
        {light, glm::vec3(static_cast<float>(i) * 20.0f - 30.0f, 4.0f, 0.0f)});
  }
  SpotLight spot;
  spot.intensity = 2'000'000.0f;
  spot.range = 60.0f;
  spot.outer_angle = 0.6f;
  spot.inner_angle = 0.4f;
  frame.spot_lights.push_back(
      {spot, glm::vec3(0, 20, 10), glm::normalize(glm::vec3(0, -1, -0.5f))});
  DirectionalLight sun;
  sun.illuminance = 1'500.0f;
  frame.directional_lights.push_back({sun, glm::normalize(glm::vec3(-0.3f, -1.0f, -0.4f))});
  RenderAssets assets{&meshes, &materials, &images};

  constexpr int kWarmup = 5;
  constexpr int kFrames = 30;
  std::vector<double> wall, thread_cpu, process_cpu;
  for (int i = 0; i < kWarmup + kFrames; ++i) {
    auto start = std::chrono::steady_clock::now();
    double thread_start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    double process_start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    auto rendered = renderer.render(frame, assets);
    auto finished = rendered ? renderer.finish()
                             : std::expected<void, std::string>(std::unexpected(rendered.error()));
    if (!finished) {
      fmt::print(stderr, "frame failed: {}\n", finished.error());
      return 1;
    }
    if (i < kWarmup) continue;
    wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    thread_cpu.push_back((cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - thread_start) * 1000.0);
    process_cpu.push_back((cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_start) * 1000.0);
  }
  fmt::print("render reference scene 1280x720 on {}: {} frames\n", renderer.device_name(), kFrames);
  fmt::print("median frame time {:.2f} ms\n", median(wall));
  fmt::print("median cpu time per frame: render thread {:.2f} ms, process {:.2f} ms\n",
             median(thread_cpu), median(process_cpu));
  if (argc > 1) {
    auto pixels = renderer.read_pixels();
    if (!pixels || !stbi_write_png(argv[1], 1280, 720, 4, pixels->data(), 1280 * 4)) {
      fmt::print(stderr, "cannot write {}\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
