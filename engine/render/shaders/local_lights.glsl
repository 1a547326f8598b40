// How the local lights reach a point: their falloff with distance, and the cluster of light
// indices that holds those that may reach a fragment's pixel at a view depth. Needs scene.glsl.

// Windowed inverse-square falloff: reaches zero at the light's range.
float distance_attenuation(float distance_squared, float inverse_range_squared) {
  float factor = distance_squared * inverse_range_squared;
  float smooth_factor = clamp(1.0 - factor * factor, 0.0, 1.0);
  return smooth_factor * smooth_factor / max(distance_squared, 1e-4);
}

// The cluster at a pixel of a view's target (in its pixels), from the view's `cluster_scale` and
// whether it is orthographic (`cluster_info.y`).
uint cluster_at(vec4 cluster_scale, bool orthographic, vec2 pixel, float view_depth) {
  uint x = min(uint(pixel.x * cluster_scale.x), kClusterTilesX - 1u);
  uint y = min(uint(pixel.y * cluster_scale.y), kClusterTilesY - 1u);
  float f = orthographic ? view_depth : log2(max(view_depth, 1e-6));
  float slice =
      clamp(floor(f * cluster_scale.z + cluster_scale.w), 0.0, float(kClusterSlices - 1u));
  return (uint(slice) * kClusterTilesY + y) * kClusterTilesX + x;
}

// A cluster's list of light indices in `cluster_lights` (words 2 * cluster and 2 * cluster + 1):
// where it starts, then how many lights it holds of each part, eight bits a part: without
// shadows, spots with shadows, point lights with shadows, listed in that order.
uvec2 cluster_list(uvec4 cluster_info, uint cluster) {
  uint at = 2u * (cluster_info.x + cluster);
  return uvec2(clusters[at], clusters[at + 1u]);
}
uint cluster_plain(uvec2 list) { return list.y & 255u; }
uint cluster_spots(uvec2 list) { return (list.y >> 8) & 255u; }
uint cluster_points(uvec2 list) { return list.y >> 16; }

// A view's directional lights (from `cluster_info.z`): those without shadows, then those with.
uint directional_plain(uvec4 cluster_info) { return cluster_info.w & 0xffffu; }
uint directional_shadowed(uvec4 cluster_info) { return cluster_info.w >> 16; }
