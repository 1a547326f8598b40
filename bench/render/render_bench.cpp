// The reference scene, so the renderer can be compared with others on the same work: 1280x720
// headless, one sample per pixel; camera at (0, 12, 35) looking at the origin, 60 degrees vertical
// field of view, near 0.1, far 500, EV100 15, ACES; clear colour linear (0.05, 0.07, 0.1); a
// 100 m ground (linear grey 0.5, roughness 0.8); 200 one-metre boxes on a 20 x 10 grid 4 m apart,
// box i turned i * 17 degrees, with a 256 px sRGB checker (32 px squares, full mips, trilinear);
// four 100,000 lm point lights of a 3000 K black body at (+-20, 4, +-10), range 20; an 800,000 lm
// (63,662 cd) spot at (0, 15, 0) pointing down, range 40, cones 20 and 30 degrees; a 50,000 lux sun
// along (-0.5, -1, -0.3). No ambient light.
//
// Runs: without the five local lights, with them (shadows off), with shadows for the sun and the
// spot, and with shadows for every light; then shadows off and on for the sun and the spot again
// with the camera sliding sideways, as the still scene keeps its shadow maps from frame to frame.
// Each prints the median frame time and CPU time per frame (of the rendering thread, and of the
// whole process, which on a software driver includes its rasteriser threads) over 100 frames after
// 10 warm-up frames. The runs take turns in blocks of ten measured frames (after two that let the
// frames in flight of the run before drain), so a machine whose load changes weighs on all runs
// alike. Two frames are in flight: a frame's time is the interval between frames in the steady
// state, and the render thread's time is split into the work of `render` and the wait before it for
// the GPU to free a frame. With a folder argument each run's last frame is written there as a PNG.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <stb/stb_image_write.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/renderer.hpp"
#include "engine/render/shapes.hpp"

namespace {

using namespace engine::render;

constexpr int kWarmup = 10;
constexpr int kFrames = 100;

double cpu_seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

/// Linear sRGB of a black body, brightest channel 1: chromaticity from Kang et al.'s fit of the
/// Planckian locus (1667 K to 4000 K), then XYZ to linear sRGB.
glm::vec4 black_body(float kelvin) {
  float t = kelvin;
  float x = -0.2661239e9f / (t * t * t) - 0.2343589e6f / (t * t) + 0.8776956e3f / t + 0.179910f;
  float y = -0.9549476f * x * x * x - 1.37418593f * x * x + 2.09137015f * x - 0.16748867f;
  glm::vec3 xyz(x / y, 1.0f, (1.0f - x - y) / y);
  glm::vec3 rgb(3.2406f * xyz.x - 1.5372f * xyz.y - 0.4986f * xyz.z,
                -0.9689f * xyz.x + 1.8758f * xyz.y + 0.0415f * xyz.z,
                0.0557f * xyz.x - 0.2040f * xyz.y + 1.0570f * xyz.z);
  return glm::vec4(rgb / std::max({rgb.r, rgb.g, rgb.b}), 1.0f);
}

struct Scene {
  Assets<Mesh> meshes;
  Assets<StandardMaterial> materials;
  Assets<Image> images;
  RenderFrame frame;
  std::vector<PointLightView> points;
  std::vector<SpotLightView> spots;
};

void build(Scene& scene) {
  RenderFrame& frame = scene.frame;
  CameraView camera;
  camera.world_from_view =
      glm::inverse(glm::lookAt(glm::vec3(0, 12, 35), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)));
  camera.camera.projection = PerspectiveProjection{glm::radians(60.0f), 0.1f, 500.0f};
  camera.camera.exposure_ev100 = 15.0f;
  camera.camera.clear_color = ClearColor::of({0.05f, 0.07f, 0.1f, 1.0f});
  camera.camera.tonemapping = Tonemapping::AcesFitted;
  frame.cameras.push_back(camera);
  frame.ambient.brightness = 0.0f;

  StandardMaterial ground;
  ground.base_color = {0.5f, 0.5f, 0.5f, 1.0f};
  ground.perceptual_roughness = 0.8f;
  frame.meshes.push_back({scene.meshes.add(plane({100.0f, 100.0f})),
                          scene.materials.add(ground),
                          glm::mat4(1.0f),
                          {}});

  Image checker;
  checker.width = checker.height = 256;
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      bool light = ((x / 32 + y / 32) % 2) == 0;
      checker.pixels.insert(checker.pixels.end(),
                            light ? std::initializer_list<std::uint8_t>{230, 230, 230, 255}
                                  : std::initializer_list<std::uint8_t>{40, 90, 200, 255});
    }
  }
  StandardMaterial box_material;
  box_material.base_color_texture = scene.images.add(checker);  // sRGB, mips, trilinear
  box_material.perceptual_roughness = 0.5f;
  StandardMaterialHandle boxes = scene.materials.add(box_material);
  MeshHandle box = scene.meshes.add(cuboid(glm::vec3(1.0f)));
  for (int i = 0; i < 200; ++i) {
    glm::vec3 centre((static_cast<float>(i % 20) - 9.5f) * 4.0f, 0.5f,
                     (static_cast<float>(i / 20) - 4.5f) * 4.0f);
    glm::mat4 placed = glm::rotate(glm::translate(glm::mat4(1.0f), centre),
                                   glm::radians(17.0f * static_cast<float>(i)), glm::vec3(0, 1, 0));
    frame.meshes.push_back({box, boxes, placed, {}});
  }

  for (float x : {-20.0f, 20.0f}) {
    for (float z : {-10.0f, 10.0f}) {
      PointLight lamp;
      lamp.color = black_body(3000.0f);
      lamp.intensity = 100'000.0f;
      lamp.range = 20.0f;
      scene.points.push_back({lamp, glm::vec3(x, 4.0f, z)});
    }
  }
  SpotLight spot;
  spot.intensity = 800'000.0f;
  spot.range = 40.0f;
  spot.inner_angle = glm::radians(20.0f);
  spot.outer_angle = glm::radians(30.0f);
  scene.spots.push_back({spot, glm::vec3(0.0f, 15.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f)});
  DirectionalLight sun;
  sun.illuminance = 50'000.0f;
  frame.directional_lights.push_back({sun, glm::normalize(glm::vec3(-0.5f, -1.0f, -0.3f))});
}

struct Run {
  const char* name;
  RenderFrame frame;
  /// Moves the camera sideways a little every frame, so the sun's cascades are drawn anew.
  bool slide = false;
  std::vector<double> frame_ms, work_ms, wait_ms, process_ms;

  double median_of(std::vector<double> Run::*samples) const { return median(this->*samples); }
};

constexpr int kBlock = 10;
constexpr int kSettle = 2;

/// Renders `count` frames of `run`, recording the last `count - skip`.
bool render_frames(Renderer& renderer, const RenderAssets& assets, Run& run, int count, int skip) {
  auto previous = std::chrono::steady_clock::now();
  double process_previous = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
  for (int i = 0; i < count; ++i) {
    double wait_start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    auto ready = renderer.wait_for_frame_slot();
    double work_start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    if (run.slide) {
      glm::mat4& eye = run.frame.cameras[0].world_from_view;
      eye[3].x = eye[3].x > 1.0f ? 0.0f : eye[3].x + 0.07f;
    }
    auto rendered = ready ? renderer.render(run.frame, assets) : ready;
    double work_end = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    if (!rendered) {
      fmt::print(stderr, "frame failed: {}\n", rendered.error());
      return false;
    }
    auto now = std::chrono::steady_clock::now();
    double process_now = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    if (i >= skip) {
      run.frame_ms.push_back(std::chrono::duration<double, std::milli>(now - previous).count());
      run.wait_ms.push_back((work_start - wait_start) * 1000.0);
      run.work_ms.push_back((work_end - work_start) * 1000.0);
      run.process_ms.push_back((process_now - process_previous) * 1000.0);
    }
    previous = now;
    process_previous = process_now;
  }
  return true;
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
  const char* folder = argc > 1 ? argv[1] : nullptr;
  Scene scene;
  build(scene);
  fmt::print("render reference scene 1280x720 on {}: {} frames after {} warm-up\n",
             renderer.device_name(), kFrames, kWarmup);

  RenderFrame no_local = scene.frame;
  RenderFrame lit = scene.frame;
  lit.point_lights = scene.points;
  lit.spot_lights = scene.spots;
  RenderFrame sun_spot = lit;
  sun_spot.directional_lights[0].light.shadows_enabled = true;
  sun_spot.spot_lights[0].light.shadows_enabled = true;
  RenderFrame all = sun_spot;
  for (PointLightView& p : all.point_lights) p.light.shadows_enabled = true;

  std::vector<Run> runs = {
      {"no local lights", no_local},      {"shadows off", lit},
      {"shadows sun and spot", sun_spot}, {"shadows every light", all},
      {"camera sliding, off", lit, true}, {"camera sliding, sun+spot", sun_spot, true}};
  RenderAssets assets{&scene.meshes, &scene.materials, &scene.images};
  for (Run& run : runs) {
    if (!render_frames(renderer, assets, run, kWarmup, kWarmup)) return 1;
  }
  for (int block = 0; block < kFrames / kBlock; ++block) {
    for (Run& run : runs) {
      if (!render_frames(renderer, assets, run, kSettle + kBlock, kSettle)) return 1;
      if (folder && block + 1 == kFrames / kBlock) {
        auto pixels = renderer.read_pixels();
        std::string path = fmt::format("{}/{}.png", folder, run.name);
        if (!pixels || !stbi_write_png(path.c_str(), 1280, 720, 4, pixels->data(), 1280 * 4))
          fmt::print(stderr, "cannot write {}\n", path);
      }
    }
  }
  for (const Run& run : runs) {
    fmt::print(
        "{:<26} frame {:6.2f} ms   cpu per frame: render thread {:.3f} ms (+ {:.3f} ms waiting "
        "for a free frame), process {:.1f} ms\n",
        run.name, run.median_of(&Run::frame_ms), run.median_of(&Run::work_ms),
        run.median_of(&Run::wait_ms), run.median_of(&Run::process_ms));
  }
  auto ratio = [&](std::size_t a, std::size_t b, std::vector<double> Run::*samples) {
    return runs[a].median_of(samples) / runs[b].median_of(samples);
  };
  fmt::print("five local lights against none: ratio {:.2f} (process cpu; frame time {:.2f})\n",
             ratio(1, 0, &Run::process_ms), ratio(1, 0, &Run::frame_ms));
  fmt::print("shadows sun and spot against off: ratio {:.2f} (process cpu; frame time {:.2f})\n",
             ratio(2, 1, &Run::process_ms), ratio(2, 1, &Run::frame_ms));
  fmt::print("render thread, shadows sun and spot against off: ratio {:.2f}\n",
             ratio(2, 1, &Run::work_ms));
  fmt::print(
      "with the camera sliding, shadows sun and spot against off: ratio {:.2f} (process cpu; "
      "frame time {:.2f}; the sun's maps drawn every frame, the spot's kept)\n",
      ratio(5, 4, &Run::process_ms), ratio(5, 4, &Run::frame_ms));
  return 0;
}
