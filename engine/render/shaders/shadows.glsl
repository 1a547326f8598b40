// Shadow look-ups with percentage-closer filtering: four bilinear comparisons half a texel apart,
// which weigh a 3x3-texel tent. Maps hold reversed depth (1 nearest the light): a point is lit
// where its own depth is at least the stored one. Needs scene.glsl. Lights are named by index and
// read field by field: copying a whole light out of its buffer costs every pixel dearly.

// Whether the maps are filtered linearly. Without (the software GPU), a comparison reads only its
// nearest texel, so the shader weighs the two by two texels of a gather itself: comparisons at
// the nearest texel alone put a shadow's edge on the map's texel grid, a staircase that an
// oblique surface stretches into saw teeth.
layout(constant_id = 6) const bool kLinearShadowFilter = true;

// The two by two comparisons of `gathered` (in gather order: (0, 1), (1, 1), (1, 0), (0, 0))
// weighed by `f`, where the looked-up point lies between their centres.
float bilinear(vec4 gathered, vec2 f) {
  return mix(mix(gathered.w, gathered.z, f.x), mix(gathered.x, gathered.y, f.x), f.y);
}

// One bilinear comparison on a map of `size` texels. Without linear filtering the gather is taken
// at the corner its four texels share, so it reads the same texels the weights are for.
float bilinear_shadow(sampler2DArrayShadow maps, vec2 size, vec2 uv, float layer, float depth) {
  if (kLinearShadowFilter) return texture(maps, vec4(uv, layer, depth));
  vec2 texel = uv * size - 0.5;
  vec2 corner = floor(texel) + 1.0;
  vec4 gathered = textureGather(maps, vec3(corner / size, layer), depth);
  return bilinear(gathered, texel - corner + 1.0);
}

// Directional cascades and spot maps are tiles, two by two, of their pages: `uv` is on the page
// and stays inside `tile`, so the filter never reads a neighbouring map.
float filtered_shadow(sampler2DArrayShadow maps, vec2 uv, uint tile, float layer, float depth) {
  vec2 size = vec2(textureSize(maps, 0).xy);
  vec2 half_texel = 0.5 / size;
  vec2 tile_min = vec2(tile & 1u, tile >> 1) * 0.5;
  uv = clamp(uv, tile_min + 2.0 * half_texel, tile_min + 0.5 - 2.0 * half_texel);
  float lit = bilinear_shadow(maps, size, uv + vec2(-half_texel.x, -half_texel.y), layer, depth);
  lit += bilinear_shadow(maps, size, uv + vec2(half_texel.x, -half_texel.y), layer, depth);
  lit += bilinear_shadow(maps, size, uv + vec2(-half_texel.x, half_texel.y), layer, depth);
  lit += bilinear_shadow(maps, size, uv + vec2(half_texel.x, half_texel.y), layer, depth);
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

// One bilinear comparison on a point light's cube of `size` texels a face, along `direction`.
// Without linear filtering, the gather is taken at the corner of the four texels around the
// direction on its face (s and t as a cube sampler reads them), and weighed as above.
float bilinear_cube_shadow(vec3 direction, float layer, float depth, float size) {
  if (kLinearShadowFilter) return texture(point_shadow_maps, vec4(direction, layer), depth);
  vec3 a = abs(direction);
  vec3 major, s, t;
  if (a.x >= a.y && a.x >= a.z) {
    major = vec3(sign(direction.x), 0.0, 0.0);
    s = vec3(0.0, 0.0, -major.x);
    t = vec3(0.0, -1.0, 0.0);
  } else if (a.y >= a.z) {
    major = vec3(0.0, sign(direction.y), 0.0);
    s = vec3(1.0, 0.0, 0.0);
    t = vec3(0.0, 0.0, major.y);
  } else {
    major = vec3(0.0, 0.0, sign(direction.z));
    s = vec3(major.z, 0.0, 0.0);
    t = vec3(0.0, -1.0, 0.0);
  }
  vec2 on_face = vec2(dot(direction, s), dot(direction, t)) / dot(direction, major);
  vec2 texel = (on_face * 0.5 + 0.5) * size - 0.5;
  vec2 corner = floor(texel) + 1.0;
  vec2 at = corner / size * 2.0 - 1.0;
  vec4 gathered = textureGather(point_shadow_maps, vec4(major + at.x * s + at.y * t, layer), depth);
  return bilinear(gathered, texel - corner + 1.0);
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
  float size = float(textureSize(point_shadow_maps, 0).x);
  float half_texel = major / size;
  u *= half_texel;
  v *= half_texel;
  float layer = spot.z;
  float lit = bilinear_cube_shadow(moved - u - v, layer, depth, size);
  lit += bilinear_cube_shadow(moved + u - v, layer, depth, size);
  lit += bilinear_cube_shadow(moved - u + v, layer, depth, size);
  lit += bilinear_cube_shadow(moved + u + v, layer, depth, size);
  return lit * 0.25;
}
