#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/render/camera.hpp"

// Clustered light culling: each camera's view is cut into tiles across the image and slices along
// depth; every point and spot light is listed in the clusters its volume reaches, so a fragment
// loops over its own cluster's lights only.

namespace engine::render {

inline constexpr std::uint32_t kClusterTilesX = 16;
inline constexpr std::uint32_t kClusterTilesY = 9;
inline constexpr std::uint32_t kClusterSlices = 24;
inline constexpr std::uint32_t kClusterCount = kClusterTilesX * kClusterTilesY * kClusterSlices;
/// Most lights of each part (see `ClusterPart`) one cluster lists.
inline constexpr std::uint32_t kMaxLightsPerCluster = 255;
/// A perspective view's first slice reaches this far (metres); the others divide the rest
/// geometrically, so slices are not spent on the few metres before the camera.
inline constexpr float kFirstSliceFar = 5.0f;

/// A camera's projection as the clustering needs it. Depths are distances along the view axis.
struct ClusterProjection {
  bool orthographic = false;
  float near = 0.1f;
  float far = 1000.0f;
  /// View-space x and y per unit of normalised device x and y (times the depth for a
  /// perspective view); y is negative because device y points down.
  float x_scale = 1.0f;
  float y_scale = -1.0f;

  static ClusterProjection of(const Projection& projection, float aspect, float viewport_height);
  /// The shader's cluster slice of a depth is floor(f(depth) * scale + bias) clamped to the
  /// slices, f = log2 for a perspective view and identity for an orthographic one.
  float slice_scale() const;
  float slice_bias() const;
  /// Where a perspective view's first slice ends.
  float first_slice_far() const;
  bool operator==(const ClusterProjection&) const = default;
};

/// A cluster lists its lights in parts: those without shadows, then spots with shadows, then
/// point lights with shadows. Shaders loop over each part apart, so each loop holds only its own
/// kind of shadow look-up (a software GPU runs the code of a loop even where it has nothing to
/// do).
enum class ClusterPart : std::uint8_t { Plain, ShadowedSpot, ShadowedPoint };
inline constexpr std::uint32_t kClusterParts = 3;

/// A point or spot light in view space (-Z forward).
struct ClusterLight {
  glm::vec3 position{0.0f};
  float range = 0.0f;
  bool spot = false;
  ClusterPart part = ClusterPart::Plain;
  glm::vec3 direction{0.0f, 0.0f, -1.0f};  ///< the way a spot shines
  float cos_outer = 0.0f;
  float sin_outer = 1.0f;
};

/// Cluster of a cluster coordinate: slices outermost, then rows (top first), then columns.
constexpr std::uint32_t cluster_index(std::uint32_t x, std::uint32_t y, std::uint32_t slice) {
  return (slice * kClusterTilesY + y) * kClusterTilesX + x;
}

/// A cluster's two words: where its list starts, and how many lights of each part it holds,
/// eight bits a part.
struct ClusterList {
  std::uint32_t offset = 0;
  std::uint32_t counts[kClusterParts] = {};

  std::uint32_t size() const { return counts[0] + counts[1] + counts[2]; }
  /// Where a part starts in the list.
  std::uint32_t start(ClusterPart part) const {
    std::uint32_t start = offset;
    for (std::uint32_t p = 0; p < static_cast<std::uint32_t>(part); ++p) start += counts[p];
    return start;
  }
  std::uint32_t count_word() const { return counts[0] | counts[1] << 8 | counts[2] << 16; }
  static ClusterList of(std::uint32_t offset, std::uint32_t count_word) {
    return {offset, {count_word & 255u, (count_word >> 8) & 255u, (count_word >> 16) & 255u}};
  }
};

class LightClusters {
 public:
  /// Lists `lights[i]` under id `ids[i]` in every cluster of the view its volume may reach. Appends
  /// two words per cluster (a `ClusterList`'s offset into `light_ids` and its count word) to
  /// `cluster_words`, in `cluster_index` order, and the lists to `light_ids`.
  void assign(const ClusterProjection& projection, std::span<const ClusterLight> lights,
              std::span<const std::uint32_t> ids, std::vector<std::uint32_t>& cluster_words,
              std::vector<std::uint32_t>& light_ids);

 private:
  struct Box {
    glm::vec3 min;
    glm::vec3 max;
  };
  void build_boxes(const ClusterProjection& projection);

  struct Hit {
    std::uint32_t cluster;
    std::uint32_t light;
    ClusterPart part;
  };
  ClusterProjection boxes_for_;
  std::vector<Box> boxes_;  // view-space bounds of each cluster
  float slice_depths_[kClusterSlices + 1] = {};
  std::vector<Hit> hits_;
  std::vector<ClusterList> lists_;
};

}  // namespace engine::render
