/*
 * Checks the numbers behind a ground fog volume: the box fitted round its particles, its density,
 * the scroll of its noise and the noise image itself. Each is a function called directly with
 * plain values, so no app or world runs and no test depends on another. Tests set the volume's
 * phase and, for density, its spawn time, because the results shift with both.
 */
#include "src/bin/client/rendering/fog_volume.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/client/rendering/fog_test_particle.hpp"

namespace client::rendering::fog_machine {
namespace {

FogParticle at(glm::vec3 position, float size = 0.1f) {
  FogParticle p = test_particle(position);
  p.size = size;
  return p;
}

// Compares axis by axis, so a failure names the axis that is off.
void expect_near(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(FogVolumeBox, HoldsTheCloudWithAMarginAboveTheGroundAndNearItsMean) {
  struct Case {
    const char* name;
    std::vector<FogParticle> cloud;
    glm::vec3 centre, size;
  };
  std::vector<FogParticle> wide;  // 40 m along x: cut 15 m either side of the mean
  for (int i = 0; i <= 40; ++i) wide.push_back(at({static_cast<float>(i) - 20.0f, 1, 0}));
  // Each side reaches 0.5 m plus the particle's size past its centre: 2 × (0.5 + 0.1) = 1.2. On
  // the ground the bottom, 0.02 − 0.6, is cut at 0, leaving 0 to 0.62 with its centre at 0.31.
  const Case cases[] = {
      {"one particle", {at({0, 1, 0})}, {0, 1, 0}, {1.2f, 1.2f, 1.2f}},
      {"on the ground", {at({0, 0.02f, 0})}, {0, 0.31f, 0}, {1.2f, 0.62f, 1.2f}},
      {"small one: the least box", {at({2, 3, 4}, 0.01f)}, {2, 3, 4}, {1.02f, 1.02f, 1.02f}},
      {"wide", wide, {0, 1, 0}, {30.0f, 1.2f, 1.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = fit_fog_box(c.cloud);
    ASSERT_TRUE(box);
    expect_near(box->centre, c.centre);
    expect_near(box->size, c.size);
  }
  // No particles means no box, not an empty one.
  EXPECT_FALSE(fit_fog_box({}));
}

TEST(FogVolumeDensity, FadesInOverTenSecondsFillsAtFiveHundredAndNeverGoesNegative) {
  GroundFogVolume volume;
  volume.phase = 0.0f;
  volume.spawn_time = 0.0f;
  // 0.08 × fade × fill + 0.01 sin(0.3 (0.5 E + phase))
  EXPECT_NEAR(fog_density(volume, 250, 20.0f), 0.0414112f, 1e-6f);
  // Half faded in and half full: 0.08 × 0.5 × 0.5 + 0.01 sin(0.75) = 0.02 + 0.0068.
  EXPECT_NEAR(fog_density(volume, 250, 5.0f), 0.0268164f, 1e-6f);
  EXPECT_NEAR(fog_density(volume, 5000, 20.0f), 0.08f + 0.01f * std::sin(3.0f), 1e-6f);
  // One second into the fade-in of a machine placed at 20 s, the pulse outweighs the fog.
  volume.spawn_time = 20.0f;
  volume.phase = 3.0f;
  // 0.08 × 0.1 × 0.5 = 0.004 against 0.01 sin(4.05) = −0.0079, so the sum is held at 0. The pulse
  // runs on the elapsed time, 21 s, and the fade on the time since spawning, 1 s.
  EXPECT_EQ(fog_density(volume, 250, 21.0f), 0.0f);
}

TEST(FogVolumeNoise, ScrollsWithTheWindFromTheElapsedTime) {
  GroundFogVolume volume;
  volume.phase = 0.0f;
  expect_near(fog_noise_offset(volume, WindSettings{}, 10.0f), {0.232336f, 0.170961f, -0.082041f});
  expect_near(fog_noise_offset(volume, WindSettings{}, 0.0f), {0, 0, 0});
}

TEST(FogVolumeNoise, TheImageIsThirtyTwoCubedLinearRgbaOfFourOctaves) {
  const engine::render::Image image = fog_noise_image();
  EXPECT_EQ(image.width, 32u);
  EXPECT_EQ(image.height, 32u);
  EXPECT_EQ(image.depth, 32u);
  EXPECT_EQ(image.dimension, engine::render::ImageDimension::D3);
  EXPECT_EQ(image.format, engine::render::ImageFormat::Rgba8Unorm);
  ASSERT_EQ(image.pixels.size(), 131072u);
  EXPECT_EQ(image.sampler.address_w, engine::render::AddressMode::Repeat);
  struct Texel {
    std::uint32_t x, y, z;
    std::uint8_t value;
  };
  // Reference values worked out independently of this code.
  for (Texel t : {Texel{0, 0, 0, 127}, Texel{1, 0, 0, 104}, Texel{5, 7, 9, 101},
                  Texel{31, 31, 31, 140}, Texel{16, 3, 28, 178}}) {
    // x runs fastest, then y, then z, at four bytes a texel: (5, 7, 9) starts at byte 37780. All
    // four channels hold the same value.
    const std::size_t at = ((t.z * 32 + t.y) * 32 + t.x) * 4;
    for (std::size_t channel = 0; channel < 4; ++channel)
      EXPECT_EQ(image.pixels[at + channel], t.value) << t.x << "," << t.y << "," << t.z;
  }
  EXPECT_FLOAT_EQ(lattice_hash(1, 2, 3), -0.8135392f);
  EXPECT_FLOAT_EQ(lattice_hash(-5, 7, -9), -0.79492480f);
}

}  // namespace
}  // namespace client::rendering::fog_machine
