// Shadow look-ups with percentage-closer filtering: four bilinear comparisons half a texel apart,
// which weigh a 3x3-texel tent. Maps hold reversed depth (1 nearest the light): a point is lit
// where its own depth is at least the stored one. Needs scene.glsl.

float filtered_shadow(sampler2DArrayShadow maps, vec2 uv, float layer, float depth) {
  vec2 half_texel = 0.5 / vec2(textureSize(maps, 0).xy);
  float lit = texture(maps, vec4(uv + vec2(-half_texel.x, -half_texel.y), layer, depth));
  lit += texture(maps, vec4(uv + vec2(half_texel.x, -half_texel.y), layer, depth));
  lit += texture(maps, vec4(uv + vec2(-half_texel.x, half_texel.y), layer, depth));
  lit += texture(maps, vec4(uv + vec2(half_texel.x, half_texel.y), layer, depth));
  return lit * 0.25;
}

// `view_depth` is the point's distance along the camera's view axis, which picks the cascade.
float directional_shadow(DirectionalLight light, vec3 position, vec3 normal, float view_depth) {
  uint cascades = uint(light.direction_cascades.w);
  for (uint i = 0u; i < cascades; ++i) {
    if (view_depth >= light.cascade_far[i]) continue;
    vec3 moved = position + normal * light.cascade_normal_bias[i] -
                 light.direction_cascades.xyz * light.bias.x;
    vec4 clip = light.cascade_from_world[i] * vec4(moved, 1.0);
    return filtered_shadow(directional_shadow_maps, clip.xy * 0.5 + 0.5,
                           light.color_layer.w + float(i), clip.z);
  }
  return 1.0;
}

float spot_shadow(Light light, vec3 position, vec3 normal) {
  vec3 to_light = light.position_range.xyz - position;
  float along = max(-dot(to_light, light.direction_kind.xyz), 0.0);
  vec3 moved = position + normal * (light.shadow.x * along) +
               normalize(to_light) * light.spot_shadow.w;
  vec4 clip = spot_shadow_from_world[uint(light.spot_shadow.z)] * vec4(moved, 1.0);
  if (clip.w <= 0.0) return 1.0;
  vec3 ndc = clip.xyz / clip.w;
  return filtered_shadow(spot_shadow_maps, ndc.xy * 0.5 + 0.5, light.spot_shadow.z, ndc.z);
}

float point_shadow(Light light, vec3 position, vec3 normal) {
  vec3 from_light = position - light.position_range.xyz;
  vec3 a = abs(from_light);
  float major = max(a.x, max(a.y, a.z));
  vec3 moved = from_light + normal * (light.shadow.x * major) -
               normalize(from_light) * light.spot_shadow.w;
  a = abs(moved);
  major = max(a.x, max(a.y, a.z));
  float depth = light.shadow.y / major;
  // Two directions across the face, half a texel long at this distance.
  vec3 axis = a.x >= a.y && a.x >= a.z ? vec3(1, 0, 0) : (a.y >= a.z ? vec3(0, 1, 0) : vec3(0, 0, 1));
  vec3 u = normalize(cross(axis, vec3(1.0)));
  vec3 v = cross(axis, u);
  float half_texel = major / float(textureSize(point_shadow_maps, 0).x);
  u *= half_texel;
  v *= half_texel;
  float layer = light.spot_shadow.z;
  float lit = texture(point_shadow_maps, vec4(moved - u - v, layer), depth);
  lit += texture(point_shadow_maps, vec4(moved + u - v, layer), depth);
  lit += texture(point_shadow_maps, vec4(moved - u + v, layer), depth);
  lit += texture(point_shadow_maps, vec4(moved + u + v, layer), depth);
  return lit * 0.25;
}
