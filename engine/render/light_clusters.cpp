/*
 * Sorts lights into a grid of view-space boxes, tiles across the screen by slices along depth, so
 * that each cluster lists the lights that may reach it. The boxes are cached and rebuilt when the
 * projection changes. For each light a bounding sphere picks the slices, its cut through each
 * slice picks a rectangle of tiles, and distance and cone tests on each box record hits. A
 * counting sort then turns the hits into an offset and a count word per cluster and one shared
 * list of ids.
 */
#include "engine/render/light_clusters.hpp"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

namespace engine::render {
namespace {

/// Distance along the view axis where slice `s` begins (`kClusterSlices`: where the last ends).
float slice_depth(const ClusterProjection& p, std::uint32_t s) {
  if (p.orthographic) {
    float t = static_cast<float>(s) / static_cast<float>(kClusterSlices);
    return p.near + (p.far - p.near) * t;
  }
  // In perspective, slice 0 runs from the near plane to `first_slice_far()`, and the others grow
  // by a constant ratio up to `far`. With a first slice ending at 5 and `far` at 500, the midpoint
  // t = 0.5 lies at 5 * 100^0.5 = 50.
  if (s == 0) return p.near;
  float t = static_cast<float>(s - 1) / static_cast<float>(kClusterSlices - 1);
  return p.first_slice_far() * std::pow(p.far / p.first_slice_far(), t);
}

// The inverse of `slice_depth`. Depths before the first slice clamp to 0, and `far` itself, which
// works out as `kClusterSlices`, clamps to the last slice. The lower bound on depth keeps the
// logarithm finite.
std::uint32_t slice_of(const ClusterProjection& p, float depth) {
  float f = p.orthographic ? depth : std::log2(std::max(depth, 1e-6f));
  float s = std::floor(f * p.slice_scale() + p.slice_bias());
  return static_cast<std::uint32_t>(std::clamp(s, 0.0f, static_cast<float>(kClusterSlices - 1)));
}

/// Tiles [first, last] covered by a normalised device range; false when it misses the screen.
bool tile_range(float lo, float hi, std::uint32_t tiles, std::uint32_t& first,
                std::uint32_t& last) {
  if (hi < -1.0f || lo > 1.0f) return false;
  // With 16 tiles, 0 maps to tile 8, and 1 maps to 16, which is clamped to 15.
  auto tile = [&](float ndc) {
    float t = std::floor((ndc * 0.5f + 0.5f) * static_cast<float>(tiles));
    return static_cast<std::uint32_t>(std::clamp(t, 0.0f, static_cast<float>(tiles - 1)));
  };
  first = tile(lo);
  last = tile(hi);
  return true;
}

/// Whether a sphere meets a cone of `range` from `apex` along `direction` (unit).
bool cone_meets_sphere(const ClusterLight& light, glm::vec3 centre, float radius) {
  glm::vec3 v = centre - light.position;
  float along = glm::dot(v, light.direction);
  // Rounding can push the difference slightly below zero when the centre lies on the axis, hence
  // the `max`.
  float across = std::sqrt(std::max(glm::dot(v, v) - along * along, 0.0f));
  // Signed distance from the centre to the cone's side, negative inside: 10 along the axis of a
  // cone with a 30 degree half-angle gives -5. The other two tests cut the cone off at its range
  // and behind its apex.
  float closest = light.cos_outer * across - along * light.sin_outer;
  return closest <= radius && along <= radius + light.range && along >= -radius;
}

}  // namespace

ClusterProjection ClusterProjection::of(const Projection& projection, float aspect,
                                        float viewport_height) {
  ClusterProjection p;
  if (const auto* perspective = std::get_if<PerspectiveProjection>(&projection)) {
    float t = std::tan(perspective->fov * 0.5f);
    p.near = perspective->near;
    p.far = perspective->far;
    p.x_scale = t * aspect;
    // The scales are half extents, per unit of depth in perspective and fixed in orthographic. The
    // negative y scale puts tile row 0 at the highest view-space y.
    p.y_scale = -t;
  } else {
    const auto& o = std::get<OrthographicProjection>(projection);
    float half_height = viewport_height * o.scale * 0.5f;
    p.orthographic = true;
    p.near = o.near;
    p.far = o.far;
    p.x_scale = half_height * aspect;
    p.y_scale = -half_height;
  }
  // Written as a negation so that a NaN `far` is caught as well; equal planes would divide by zero
  // in `slice_scale`.
  if (!(p.far > p.near)) p.far = p.near + 1.0f;
  return p;
}

float ClusterProjection::first_slice_far() const {
  // The inner `max` keeps the upper bound from falling below the lower one, which `std::clamp`
  // requires. Planes at 0.1 and 100 allow 0.2 to 50.
  return std::clamp(kFirstSliceFar, near * 2.0f, std::max(far * 0.5f, near * 2.0f));
}

// Slices per unit of depth, or per doubling of depth in perspective. With 25 slices, a first slice
// ending at 4 and `far` at 1024, the scale is 24 / 8 = 3 and the bias 1 - 2 * 3 = -5, so depth 8
// falls at 3 * 3 - 5 = 4, where slice 4 begins.
float ClusterProjection::slice_scale() const {
  float slices = static_cast<float>(kClusterSlices);
  if (orthographic) return slices / (far - near);
  return (slices - 1.0f) / std::log2(far / first_slice_far());
}

float ClusterProjection::slice_bias() const {
  if (orthographic) return -near * slice_scale();
  return 1.0f - std::log2(first_slice_far()) * slice_scale();
}

void LightClusters::build_boxes(const ClusterProjection& p) {
  boxes_for_ = p;
  boxes_.resize(kClusterCount);
  for (std::uint32_t s = 0; s <= kClusterSlices; ++s) slice_depths_[s] = slice_depth(p, s);
  for (std::uint32_t s = 0; s < kClusterSlices; ++s) {
    float depths[2] = {slice_depth(p, s), slice_depth(p, s + 1)};
    for (std::uint32_t y = 0; y < kClusterTilesY; ++y) {
      float ny[2] = {2.0f * y / kClusterTilesY - 1.0f, 2.0f * (y + 1) / kClusterTilesY - 1.0f};
      for (std::uint32_t x = 0; x < kClusterTilesX; ++x) {
        float nx[2] = {2.0f * x / kClusterTilesX - 1.0f, 2.0f * (x + 1) / kClusterTilesX - 1.0f};
        Box box{glm::vec3(INFINITY), glm::vec3(-INFINITY)};
        for (float depth : depths) {
          // A perspective tile widens with depth, so the box must enclose its corners at both ends
          // of the slice.
          float spread = p.orthographic ? 1.0f : depth;
          for (float cx : nx) {
            for (float cy : ny) {
              glm::vec3 corner(cx * p.x_scale * spread, cy * p.y_scale * spread, -depth);
              box.min = glm::min(box.min, corner);
              box.max = glm::max(box.max, corner);
            }
          }
        }
        boxes_[cluster_index(x, y, s)] = box;
      }
    }
  }
}

// `lights` and `ids` run in parallel, with positions and directions in view space. Results are
// appended to both output vectors.
void LightClusters::assign(const ClusterProjection& projection,
                           std::span<const ClusterLight> lights, std::span<const std::uint32_t> ids,
                           std::vector<std::uint32_t>& cluster_words,
                           std::vector<std::uint32_t>& light_ids) {
  if (boxes_.empty() || !(boxes_for_ == projection)) build_boxes(projection);
  hits_.clear();
  for (std::size_t i = 0; i < lights.size(); ++i) {
    const ClusterLight& light = lights[i];
    // A spot is bounded by the sphere around its cone, a point light by its range.
    glm::vec3 centre = light.position;
    float radius = light.range;
    if (light.spot) {
      // Up to a half-angle of 45 degrees the sphere passes through the apex and the rim; for wider
      // cones it is centred on the rim's circle. At range 10, a cosine of 0.8 gives radius 6.25,
      // and a cosine of 0.6 gives radius 8 centred 6 ahead.
      if (light.cos_outer >= 0.70710678f) {
        radius = light.range * 0.5f / light.cos_outer;
        centre = light.position + light.direction * radius;
      } else {
        centre = light.position + light.direction * (light.range * light.cos_outer);
        radius = light.range * light.sin_outer;
      }
    }
    float depth = -centre.z;
    if (depth + radius < projection.near || depth - radius > projection.far) continue;
    std::uint32_t s0 = slice_of(projection, std::max(depth - radius, projection.near));
    std::uint32_t s1 = slice_of(projection, std::min(depth + radius, projection.far));
    for (std::uint32_t s = s0; s <= s1; ++s) {
      // The sphere's part within this slice lies in a cylinder along the view axis, as wide as
      // its widest cut in the slice: its corners bound the slice's tiles.
      float near = std::max(slice_depths_[s], depth - radius);
      float far = std::min(slice_depths_[s + 1], depth + radius);
      // Rounding in `slice_of` can name a slice the sphere does not reach, and `std::clamp` below
      // needs `near <= far`.
      if (near > far) continue;
      // Zero when the centre's depth lies within the slice, which leaves the full radius. A radius
      // of 5 with the slice 3 away gives a cut of 4.
      float offset = std::clamp(depth, near, far) - depth;
      float cut = std::sqrt(std::max(radius * radius - offset * offset, 0.0f));
      std::uint32_t x0, x1, y0, y1;
      auto range = [&](float along, float scale, std::uint32_t tiles, std::uint32_t& first,
                       std::uint32_t& last) {
        float lo = INFINITY, hi = -INFINITY;
        // Which corner lies furthest out depends on its side of the axis, and the negative y scale
        // swaps the ends, so all four are compared.
        for (float d : {near, far}) {
          float spread = projection.orthographic ? 1.0f : std::max(d, projection.near);
          for (float edge : {along - cut, along + cut}) {
            float ndc = edge / (scale * spread);
            lo = std::min(lo, ndc);
            hi = std::max(hi, ndc);
          }
        }
        return tile_range(lo, hi, tiles, first, last);
      };
      if (!range(centre.x, projection.x_scale, kClusterTilesX, x0, x1)) continue;
      if (!range(centre.y, projection.y_scale, kClusterTilesY, y0, y1)) continue;
      for (std::uint32_t y = y0; y <= y1; ++y) {
        for (std::uint32_t x = x0; x <= x1; ++x) {
          std::uint32_t cluster = cluster_index(x, y, s);
          const Box& box = boxes_[cluster];
          // Measured from the light itself, not from the bounding sphere, so tiles that only the
          // sphere touches drop out.
          glm::vec3 nearest = glm::clamp(light.position, box.min, box.max);
          glm::vec3 gap = nearest - light.position;
          if (glm::dot(gap, gap) > light.range * light.range) continue;
          if (light.spot) {
            glm::vec3 box_centre = (box.min + box.max) * 0.5f;
            // The box is stood in for by the sphere around it, so a few clusters just outside the
            // cone may be kept.
            if (!cone_meets_sphere(light, box_centre, glm::length(box.max - box_centre))) continue;
          }
          hits_.push_back({cluster, ids[i], light.part});
        }
      }
    }
  }
  // Counting sort by cluster and part; each part keeps the lights' order.
  lists_.assign(kClusterCount, ClusterList{});
  for (const Hit& hit : hits_) {
    std::uint32_t& count = lists_[hit.cluster].counts[static_cast<int>(hit.part)];
    // Hits come in the order of `lights`, so when a part is full its later lights are left out.
    if (count < kMaxLightsPerCluster) ++count;
  }
  std::size_t words = cluster_words.size();
  cluster_words.resize(words + 2 * kClusterCount);
  // Offsets count from the start of `light_ids`, including what it held before this call.
  auto offset = static_cast<std::uint32_t>(light_ids.size());
  for (std::uint32_t cluster = 0; cluster < kClusterCount; ++cluster) {
    ClusterList& list = lists_[cluster];
    list.offset = offset;
    cluster_words[words + 2 * cluster] = offset;
    cluster_words[words + 2 * cluster + 1] = list.count_word();
    offset += list.size();
  }
  light_ids.resize(offset);
  // `lists_` now counts each part's places already filled, from its start.
  for (ClusterList& list : lists_) list.counts[0] = list.counts[1] = list.counts[2] = 0;
  for (const Hit& hit : hits_) {
    // The counts were just reset, so the part sizes are read back from the words written above.
    ClusterList full = ClusterList::of(cluster_words[words + 2 * hit.cluster],
                                       cluster_words[words + 2 * hit.cluster + 1]);
    auto part = static_cast<int>(hit.part);
    std::uint32_t& filled = lists_[hit.cluster].counts[part];
    // Leaves out the same hits as the counting pass; without the test a full part would spill into
    // the places after it.
    if (filled < full.counts[part]) light_ids[full.start(hit.part) + filled++] = hit.light;
  }
}

}  // namespace engine::render
