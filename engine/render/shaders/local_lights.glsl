// How the local lights reach a point: their falloff with distance, and the cluster of light
// indices that holds those that may reach a fragment's pixel at a view depth. Needs scene.glsl.

// Windowed inverse-square falloff: reaches zero at the light's range.
float distance_attenuation(float distance_squared, float inverse_range_squared) {
  float factor = distance_squared * inverse_range_squared;
  float smooth_factor = clamp(1.0 - factor * factor, 0.0, 1.0);
  return smooth_factor * smooth_factor / max(distance_squared, 1e-4);
}

// The cluster at a pixel of the view's target (in its pixels).
uint cluster_at(View view, vec2 pixel, float view_depth) {
  uint x = min(uint(pixel.x * view.cluster_scale.x), kClusterTilesX - 1u);
  uint y = min(uint(pixel.y * view.cluster_scale.y), kClusterTilesY - 1u);
  float f = view.cluster_info.y != 0u ? view_depth : log2(max(view_depth, 1e-6));
  float slice = clamp(floor(f * view.cluster_scale.z + view.cluster_scale.w), 0.0,
                      float(kClusterSlices - 1u));
  return (uint(slice) * kClusterTilesY + y) * kClusterTilesX + x;
}

uint cluster_of(View view, float view_depth) {
  return cluster_at(view, gl_FragCoord.xy, view_depth);
}
