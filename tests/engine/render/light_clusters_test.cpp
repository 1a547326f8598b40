/*
 * Tests the sorting of lights into view clusters from both sides: a light may not be missing where
 * it reaches, nor be listed far from there. Two helpers work out a point's cluster and a light's
 * reach directly, and the first test compares their answers with what `assign` wrote. `assign`
 * fills two arrays that are read together: `words` holds a pair per cluster, which
 * `ClusterList::of` unpacks into an offset and counts, and `listed` holds the light ids found at
 * that offset.
 */
#include <random>

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include "engine/render/light_clusters.hpp"

namespace {

using namespace engine::render;

/// The cluster a view-space point falls in, as the mesh shader finds it.
std::uint32_t cluster_of(const ClusterProjection& p, glm::vec3 point) {
  // The camera looks down -Z, so depth is positive in front of it. A perspective view widens in
  // proportion to depth, while an orthographic one keeps its width, hence the spread of 1.
  float depth = -point.z;
  float spread = p.orthographic ? 1.0f : depth;
  float ndc_x = point.x / (p.x_scale * spread);
  float ndc_y = point.y / (p.y_scale * spread);
  auto tile = [](float ndc, std::uint32_t tiles) {
    // An ndc of -1 maps to tile 0 and 0 to the middle; exactly 1 would give `tiles`, one past the
    // end, so the minimum pulls it back.
    return std::min(static_cast<std::uint32_t>((ndc * 0.5f + 0.5f) * static_cast<float>(tiles)),
                    tiles - 1);
  };
  // Perspective slices are even in log2 of the depth, thin near the camera and thick far off;
  // orthographic slices are even in depth itself, which may be negative there.
  float f = p.orthographic ? depth : std::log2(depth);
  float slice = std::clamp(std::floor(f * p.slice_scale() + p.slice_bias()), 0.0f,
                           static_cast<float>(kClusterSlices - 1));
  return cluster_index(tile(ndc_x, kClusterTilesX), tile(ndc_y, kClusterTilesY),
                       static_cast<std::uint32_t>(slice));
}

bool lights_point(const ClusterLight& light, glm::vec3 point) {
  glm::vec3 to_point = point - light.position;
  float distance = glm::length(to_point);
  // The edge of the range counts as unlit. For a spot, a larger cosine means a smaller angle to
  // the axis, so the comparison keeps points inside the outer cone.
  if (distance >= light.range) return false;
  return !light.spot || glm::dot(to_point / distance, light.direction) > light.cos_outer;
}

// Against brute force: every point a light reaches finds the light in its own cluster, for
// perspective and orthographic views, point lights and spots of every width, near and far.
TEST(LightClusters, EveryLitPointFindsItsLightsInItsCluster) {
  const ClusterProjection projections[] = {
      ClusterProjection::of(PerspectiveProjection{glm::radians(60.0f), 0.1f, 500.0f}, 16.0f / 9.0f,
                            720.0f),
      ClusterProjection::of(OrthographicProjection{0.05f, -100.0f, 100.0f}, 1.0f, 400.0f)};
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Shared by both projections, so the second `assign` runs on an object that has already been
  // used.
  LightClusters clusters;
  for (const ClusterProjection& projection : projections) {
    SCOPED_TRACE(projection.orthographic ? "orthographic" : "perspective");
    float reach = projection.orthographic ? 10.0f : 60.0f;
    // Points the view shows, as only those are shaded (`outside` 1); lights also stand beside it
    // and behind the camera (`outside` 1.5).
    auto random_point = [&](float outside) {
      // With a reach of 60, `outside` 1 gives depths 0.2 to 60.2, and 1.5 gives -5.8 to 54.2,
      // which puts some lights behind the camera. Orthographic depths run from -10 to 10 in both
      // cases.
      float depth = projection.orthographic
                        ? -10.0f + 20.0f * unit(random)
                        : reach * (outside - 1.0f) * -0.2f + 0.2f + reach * unit(random);
      float spread = projection.orthographic ? 1.0f : std::max(depth, 1.0f);
      return glm::vec3((unit(random) * 2.0f - 1.0f) * outside * projection.x_scale * spread,
                       (unit(random) * 2.0f - 1.0f) * outside * projection.y_scale * spread,
                       -depth);
    };
    std::vector<ClusterLight> lights;
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < 40; ++i) {
      ClusterLight light;
      light.position = random_point(1.5f);
      light.range = 0.5f + unit(random) * reach * 0.3f;
      // Parity decides the kind of light, so the part has to agree with it: 0 is a shadowed point,
      // 3 a shadowed spot, 1 a plain spot and 2 a plain point.
      light.part = i % 3 == 0 ? (i % 2 ? ClusterPart::ShadowedSpot : ClusterPart::ShadowedPoint)
                              : ClusterPart::Plain;
      if (i % 2) {
        light.spot = true;
        light.direction =
            glm::normalize(glm::vec3(unit(random), unit(random), unit(random)) - 0.5f);
        // Half-angles from 0.05 to 1.45 radians, about 3 to 83 degrees, so the cone stays narrower
        // than a half-space.
        float outer = 0.05f + unit(random) * 1.4f;
        light.cos_outer = std::cos(outer);
        light.sin_outer = std::sin(outer);
      }
      lights.push_back(light);
      // Ids 100 to 139 never coincide with the indices 0 to 39, so a list holding indices instead
      // of ids would fail.
      ids.push_back(100 + i);
    }
    std::vector<std::uint32_t> words, listed;
    clusters.assign(projection, lights, ids, words, listed);
    ASSERT_EQ(words.size(), 2 * kClusterCount);
    std::size_t checked = 0;
    for (int sample = 0; sample < 20000; ++sample) {
      glm::vec3 point = random_point(1.0f);
      float depth = -point.z;
      if (!projection.orthographic && depth < projection.near) continue;
      std::uint32_t at = 2 * cluster_of(projection, point);
      ClusterList cluster = ClusterList::of(words[at], words[at + 1]);
      std::span<const std::uint32_t> list(listed.data() + cluster.offset, cluster.size());
      for (std::size_t i = 0; i < lights.size(); ++i) {
        if (!lights_point(lights[i], point)) continue;
        ++checked;
        auto found = std::find(list.begin(), list.end(), ids[i]);
        // Has to stop the test on failure, as the position worked out below means nothing when the
        // id was not found.
        ASSERT_NE(found, list.end()) << "light " << i << " misses the point (" << point.x << ", "
                                     << point.y << ", " << point.z << ")";
        // In its own part of the list.
        auto place = static_cast<std::uint32_t>(found - list.begin()) + cluster.offset;
        // `found` is relative to this cluster's span; adding the offset makes it a position in
        // `listed`, which is what `start` is compared with.
        EXPECT_GE(place, cluster.start(lights[i].part));
        EXPECT_LT(place,
                  cluster.start(lights[i].part) + cluster.counts[static_cast<int>(lights[i].part)]);
      }
    }
    // Counted afresh for each projection; without it the test would pass if no light reached any
    // sample.
    EXPECT_GT(checked, 1000u);
  }
}

// A small light near the camera's left edge is listed only there, not across the view.
TEST(LightClusters, ALightIsListedOnlyNearWhereItReaches) {
  ClusterProjection projection =
      ClusterProjection::of(PerspectiveProjection{glm::radians(60.0f), 0.1f, 500.0f}, 1.0f, 512.0f);
  ClusterLight light;
  // At depth 10 the view is about 5.8 wide to each side, so the light spans roughly -1.04 to -0.69
  // in ndc, well clear of the middle.
  light.position = glm::vec3(-5.0f, 0.0f, -10.0f);
  light.range = 1.0f;
  std::uint32_t id = 3;
  std::vector<std::uint32_t> words, listed;
  LightClusters clusters;
  clusters.assign(projection, std::span(&light, 1), std::span(&id, 1), words, listed);
  std::size_t holding = 0;
  for (std::uint32_t cluster = 0; cluster < kClusterCount; ++cluster) {
    if (ClusterList::of(words[2 * cluster], words[2 * cluster + 1]).size() == 0) continue;
    ++holding;
    // The remainder is the tile column, as x runs fastest in the cluster index.
    EXPECT_LT(cluster % kClusterTilesX, kClusterTilesX / 2);  // the left half only
  }
  EXPECT_GT(holding, 0u);
  EXPECT_LT(holding, 40u);
}

}  // namespace
