// Shadow look-ups with percentage-closer filtering: four bilinear comparisons half a texel apart,
// which weigh a 3x3-texel tent (on a device that filters depth linearly; elsewhere each reads its
// nearest texel, two by two). Maps hold reversed depth (1 nearest the light): a point is lit
// where its own depth is at least the stored one. Needs scene.glsl. Lights are named by index and
// read field by field: copying a whole light out of its buffer costs every pixel dearly.

// Whether the maps are filtered linearly. Without, each comparison reads its nearest texel, and the
// four half a texel apart are the two by two texels one gather reads: the same result, cheaper.
layout(constant_id = 6) const bool kLinearShadowFilter = true;

// Directional cascades and spot maps are tiles, two by two, of their pages: `uv` is on the page
// and stays inside `tile`, so the filter never reads a neighbouring map.
float filtered_shadow(sampler2DArrayShadow maps, vec2 uv, uint tile, float layer, float depth) {
  vec2 half_texel = 0.5 / vec2(textureSize(maps, 0).xy);
  vec2 tile_min = vec2(tile & 1u, tile >> 1) * 0.5;
  uv = clamp(uv, tile_min + 2.0 * half_texel, tile_min + 0.5 - 2.0 * half_texel);
  if (!kLinearShadowFilter) return dot(textureGather(maps, vec3(uv, layer), depth), vec4(0.25));
  float lit = texture(maps, vec4(uv + vec2(-half_texel.x, -half_texel.y), layer, depth));
  lit += texture(maps, vec4(uv + vec2(half_texel.x, -half_texel.y), layer, depth));
  lit += texture(maps, vec4(uv + vec2(-half_texel.x, half_texel.y), layer, depth));
  lit += texture(maps, vec4(uv + vec2(half_texel.x, half_texel.y), layer, depth));
  return lit * 0.25;
}

// The directional light with shadow page `page`. `view_depth` is the point's distance along the
// camera's view axis, which picks the cascade: counted, not looped over, so a software GPU
// samples one map per pixel; its scale and offset are chosen, not indexed, so every lane reads
// the same words.
float directional_shadow(uint page, vec3 position, vec3 normal, float view_depth) {
  uint cascades = uint(directional_shadows[page].color_cascades.w);
  vec4 passed = step(directional_shadows[page].cascade_far, vec4(view_depth));
  uint cascade = uint(dot(passed, vec4(1.0)));
  if (cascade >= cascades) return 1.0;
  vec4 scale = directional_shadows[page].cascade_scale[0];
  vec4 offset = directional_shadows[page].cascade_offset[0];
  for (uint c = 1u; c < kMaxCascades; ++c) {
    bool here = cascade == c;
    scale = here ? directional_shadows[page].cascade_scale[c] : scale;
    offset = here ? directional_shadows[page].cascade_offset[c] : offset;
  }
  vec4 direction_bias = directional_shadows[page].direction_bias;
  vec3 moved = position + normal * scale.w - direction_bias.xyz * direction_bias.w;
  vec3 frame = vec3(dot(directional_shadows[page].axis_x.xyz, moved),
                    dot(directional_shadows[page].axis_y.xyz, moved),
                    dot(direction_bias.xyz, moved));
  vec3 at = frame * scale.xyz + offset.xyz;
  return filtered_shadow(directional_shadow_maps, at.xy, cascade, float(page), at.z);
}

float spot_shadow(uint map, vec3 position, vec3 normal) {
  vec3 to_light = spot_shadows[map].light.position_range.xyz - position;
  float along = max(-dot(to_light, spot_shadows[map].light.direction_kind.xyz), 0.0);
  float depth_bias = spot_shadows[map].light.spot_shadow.w;
  vec3 moved = position + normal * (spot_shadows[map].light.shadow.x * along) +
               normalize(to_light) * depth_bias;
  vec4 clip = spot_shadows[map].from_world * vec4(moved, 1.0);
  if (clip.w <= 0.0) return 1.0;
  vec3 ndc = clip.xyz / clip.w;
  return filtered_shadow(spot_shadow_maps, ndc.xy * 0.5 + 0.5, map % 4u, float(map / 4u), ndc.z);
}

float point_shadow(uint light, vec3 position, vec3 normal) {
  vec3 from_light = position - lights[light].position_range.xyz;
  vec3 a = abs(from_light);
  float major = max(a.x, max(a.y, a.z));
  vec4 spot = lights[light].spot_shadow;
  vec4 shadow = lights[light].shadow;
  vec3 moved = from_light + normal * (shadow.x * major) - normalize(from_light) * spot.w;
  a = abs(moved);
  major = max(a.x, max(a.y, a.z));
  float depth = shadow.y / major;
  // Two directions across the face, half a texel long at this distance.
  vec3 axis = a.x >= a.y && a.x >= a.z ? vec3(1, 0, 0) : (a.y >= a.z ? vec3(0, 1, 0) : vec3(0, 0, 1));
  vec3 u = normalize(cross(axis, vec3(1.0)));
  vec3 v = cross(axis, u);
  float half_texel = major / float(textureSize(point_shadow_maps, 0).x);
  u *= half_texel;
  v *= half_texel;
  float layer = spot.z;
  float lit = texture(point_shadow_maps, vec4(moved - u - v, layer), depth);
  lit += texture(point_shadow_maps, vec4(moved + u - v, layer), depth);
  lit += texture(point_shadow_maps, vec4(moved - u + v, layer), depth);
  lit += texture(point_shadow_maps, vec4(moved + u + v, layer), depth);
  return lit * 0.25;
}
