#version 450
#extension GL_GOOGLE_include_directive : require
#include "scene.glsl"
#include "mesh_constants.glsl"
#include "shadows.glsl"
#include "local_lights.glsl"

layout(set = 1, binding = 0) uniform sampler2D base_color_texture;
layout(set = 1, binding = 1) uniform sampler2D metallic_roughness_texture;
layout(set = 1, binding = 2) uniform sampler2D normal_texture;
layout(set = 1, binding = 3) uniform sampler2D emissive_texture;
layout(set = 1, binding = 4) uniform sampler2D occlusion_texture;

// The camera's environment light, when it has one: diffuse light as nine spherical harmonics,
// glossy reflections from the GGX-filtered cube, a mip level per roughness step.
struct Environment {
  vec4 harmonics[9];
  vec4 params;  // x intensity, y most mip level, z 1 when present
  mat4 environment_from_world;
};
layout(set = 2, binding = 0) uniform samplerCube environment_map;
layout(set = 2, binding = 1, std430) readonly buffer Environments { Environment environments[]; };

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_uv;
layout(location = 3) in vec4 in_tangent;

layout(location = 0) out vec4 out_color;

const float kPi = 3.14159265359;

float d_ggx(float roughness, float n_dot_h) {
  float a2 = roughness * roughness;
  float f = (n_dot_h * a2 - n_dot_h) * n_dot_h + 1.0;
  return a2 / (kPi * f * f);
}

float v_smith_ggx_correlated(float roughness, float n_dot_v, float n_dot_l) {
  float a2 = roughness * roughness;
  float lv = n_dot_l * sqrt((n_dot_v - a2 * n_dot_v) * n_dot_v + a2);
  float ll = n_dot_v * sqrt((n_dot_l - a2 * n_dot_l) * n_dot_l + a2);
  return 0.5 / (lv + ll);
}

vec3 f_schlick(vec3 f0, float v_dot_h) {
  // The fifth power by multiplying: pow() is costly on a software GPU.
  float x = 1.0 - v_dot_h;
  float x2 = x * x;
  return f0 + (vec3(1.0) - f0) * (x2 * x2 * x);
}

// Environment `e`'s harmonics read one by one: a whole copy costs every pixel on a software GPU.
vec3 environment_diffuse(uint e, vec3 n) {
  vec3 sum = environments[e].harmonics[0].rgb * 0.282095 +
             (environments[e].harmonics[1].rgb * n.y + environments[e].harmonics[2].rgb * n.z +
              environments[e].harmonics[3].rgb * n.x) *
                 0.488603 +
             (environments[e].harmonics[4].rgb * n.x * n.y +
              environments[e].harmonics[5].rgb * n.y * n.z +
              environments[e].harmonics[7].rgb * n.x * n.z) *
                 1.092548 +
             environments[e].harmonics[6].rgb * 0.315392 * (3.0 * n.z * n.z - 1.0) +
             environments[e].harmonics[8].rgb * 0.546274 * (n.x * n.x - n.y * n.y);
  return max(sum, vec3(0.0));
}

vec3 env_brdf_approx(vec3 f0, float roughness, float n_dot_v) {
  const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
  const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
  vec4 r = roughness * c0 + c1;
  float a004 = min(r.x * r.x, exp2(-9.28 * n_dot_v)) * r.x + r.y;
  vec2 ab = vec2(-1.04, 1.04) * a004 + r.zw;
  return f0 * ab.x + ab.y;
}

struct Surface {
  vec3 n;
  vec3 v;
  float n_dot_v;
  float roughness;
  vec3 f0;
  vec3 diffuse_color;
};

// Reflected radiance for light arriving from `l` with illuminance `incoming` (perpendicular to
// it). A light of some size widens the highlight: `specular_roughness` is the lobe it is drawn
// with, and the widened lobe is itself normalised, so it keeps the narrow one's energy.
vec3 reflected(Surface s, vec3 l, vec3 incoming, float specular_roughness) {
  float n_dot_l = dot(s.n, l);
  if (n_dot_l <= 0.0) return vec3(0.0);
  vec3 h = normalize(l + s.v);
  float n_dot_h = max(dot(s.n, h), 0.0);
  float v_dot_h = max(dot(s.v, h), 0.0);
  vec3 f = f_schlick(s.f0, v_dot_h);
  vec3 specular = d_ggx(specular_roughness, n_dot_h) *
                  v_smith_ggx_correlated(s.roughness, s.n_dot_v, n_dot_l) * f;
  vec3 diffuse = s.diffuse_color / kPi;
  return (diffuse * (vec3(1.0) - f) + specular) * incoming * n_dot_l;
}

const uint kNoShadow = 0u;
const uint kSpotShadow = 1u;
const uint kPointShadow = 2u;

// Spots with shadows are read from the shadow look-ups (`index` names their map), the other lights
// from `lights`. Called with a constant `shadow` kind, so only one of the two is read.
vec4 light_position_range(uint index, uint shadow) {
  return shadow == kSpotShadow ? spot_shadows[index].light.position_range
                               : lights[index].position_range;
}
vec4 light_color_radius(uint index, uint shadow) {
  return shadow == kSpotShadow ? spot_shadows[index].light.color_radius
                               : lights[index].color_radius;
}
vec4 light_direction_kind(uint index, uint shadow) {
  return shadow == kSpotShadow ? spot_shadows[index].light.direction_kind
                               : lights[index].direction_kind;
}
vec4 light_spot_shadow(uint index, uint shadow) {
  return shadow == kSpotShadow ? spot_shadows[index].light.spot_shadow
                               : lights[index].spot_shadow;
}

// Called with a constant `shadow` kind, so each loop over a cluster's part carries only its own
// shadow look-up: a software GPU runs code under a branch not taken all the same. The light is
// read field by field, as a whole copy costs every pixel, and each field where it is first needed:
// lanes that have left by then skip the read.
vec3 local_light(Surface s, uint index, vec3 position, vec3 geometric_normal, uint shadow) {
  vec4 position_range = light_position_range(index, shadow);
  vec3 to_light = position_range.xyz - position;
  float distance_squared = dot(to_light, to_light);
  float inverse_range = 1.0 / max(position_range.w, 1e-4);
  float attenuation = distance_attenuation(distance_squared, inverse_range * inverse_range);
  if (attenuation <= 0.0) return vec3(0.0);
  vec3 l = to_light * inversesqrt(max(distance_squared, 1e-8));
  if (dot(s.n, l) <= 0.0) return vec3(0.0);
  vec4 color_radius = light_color_radius(index, shadow);
  vec4 direction_kind = light_direction_kind(index, shadow);
  vec4 spot = light_spot_shadow(index, shadow);
  vec3 incoming = color_radius.rgb * attenuation;
  if (direction_kind.w > 0.5) {
    float cd = dot(direction_kind.xyz, -l);
    float cone = clamp(cd * spot.x + spot.y, 0.0, 1.0);
    if (cone <= 0.0) return vec3(0.0);
    incoming *= cone * cone;
  }
  if (shadow != kNoShadow) {
    float lit = shadow == kSpotShadow ? spot_shadow(index, position, geometric_normal)
                                      : point_shadow(index, position, geometric_normal);
    if (lit <= 0.0) return vec3(0.0);
    incoming *= lit;
  }
  float specular_roughness = s.roughness;
  float radius = color_radius.w;
  if (radius > 0.0) {
    specular_roughness =
        clamp(s.roughness + radius * 0.5 * inversesqrt(max(distance_squared, 1e-8)), 0.0, 1.0);
  }
  return reflected(s, l, incoming, specular_roughness);
}

void main() {
  uint flags = pc.view_flags.y;
  vec4 base = pc.base_color;
  if ((flags & kFlagBaseTexture) != 0u) base *= texture(base_color_texture, in_uv);

  if (kAlphaMode == 1u) {
    if (base.a < pc.params.z) discard;
    base.a = 1.0;
  } else if (kAlphaMode == 0u) {
    base.a = 1.0;
  }

  if ((flags & kFlagUnlit) != 0u) {
    out_color = base;
    return;
  }

  uint view = pc.view_flags.x;
  vec4 camera_exposure = views[view].position_exposure;
  uvec4 cluster_info = views[view].cluster_info;
  vec3 geometric_normal = normalize(in_normal);
  if (!gl_FrontFacing && (flags & kFlagDoubleSided) != 0u) geometric_normal = -geometric_normal;
  vec3 n = geometric_normal;
  if ((flags & kFlagNormalTexture) != 0u) {
    vec3 t = normalize(in_tangent.xyz - n * dot(n, in_tangent.xyz));
    vec3 b = cross(n, t) * in_tangent.w;
    vec3 tangent_normal = texture(normal_texture, in_uv).xyz * 2.0 - 1.0;
    n = normalize(mat3(t, b, n) * tangent_normal);
  }

  float metallic = pc.params.x;
  float perceptual_roughness = pc.params.y;
  if ((flags & kFlagMetallicRoughnessTexture) != 0u) {
    vec4 mr = texture(metallic_roughness_texture, in_uv);
    metallic *= mr.b;
    perceptual_roughness *= mr.g;
  }
  perceptual_roughness = clamp(perceptual_roughness, 0.089, 1.0);
  float reflectance = pc.params.w;

  Surface s;
  s.n = n;
  s.v = normalize(camera_exposure.xyz - in_world_position);
  s.n_dot_v = max(dot(n, s.v), 1e-4);
  s.roughness = perceptual_roughness * perceptual_roughness;
  s.f0 = 0.16 * reflectance * reflectance * (1.0 - metallic) + base.rgb * metallic;
  s.diffuse_color = base.rgb * (1.0 - metallic);

  float view_depth = -dot(views[view].view_z_row, vec4(in_world_position, 1.0));
  // Lights with shadows in loops of their own, after those without (see local_light).
  vec3 radiance = vec3(0.0);
  if (kPlainDirectional) {
    uint plain_end = cluster_info.z + directional_plain(cluster_info);
    for (uint i = cluster_info.z; i < plain_end; ++i) {
      vec3 l = -directional_lights[i].direction_cascades.xyz;
      if (dot(n, l) <= 0.0) continue;
      radiance += reflected(s, l, directional_lights[i].color_layer.rgb, s.roughness);
    }
  }
  // The view's directional lights with shadows have its shadow pages, one after another.
  for (uint k = 0u; k < kShadowedDirectionals; ++k) {
    uint page = pc.view_flags.z + k;
    vec3 l = -directional_shadows[page].direction_bias.xyz;
    if (dot(n, l) <= 0.0) continue;
    vec3 incoming = directional_shadows[page].color_cascades.rgb *
                    directional_shadow(page, in_world_position, geometric_normal, view_depth);
    radiance += reflected(s, l, incoming, s.roughness);
  }

  uvec2 list = cluster_list(cluster_info, cluster_at(views[view].cluster_scale,
                                                     cluster_info.y != 0u, gl_FragCoord.xy,
                                                     view_depth));
  uint end = list.x + cluster_plain(list);
  for (uint i = list.x; i < end; ++i) {
    radiance += local_light(s, cluster_lights[i], in_world_position, geometric_normal, kNoShadow);
  }
  uint spots_end = end + cluster_spots(list);
  if (kShadowedSpot) {
    for (uint i = end; i < spots_end; ++i) {
      radiance +=
          local_light(s, cluster_lights[i], in_world_position, geometric_normal, kSpotShadow);
    }
  }
  if (kShadowedPoint) {
    for (uint i = spots_end; i < spots_end + cluster_points(list); ++i) {
      radiance +=
          local_light(s, cluster_lights[i], in_world_position, geometric_normal, kPointShadow);
    }
  }

  float occlusion = 1.0;
  if ((flags & kFlagOcclusionTexture) != 0u) occlusion = texture(occlusion_texture, in_uv).r;
  vec3 environment_brdf = env_brdf_approx(s.f0, perceptual_roughness, s.n_dot_v);
  vec3 ambient_light = (s.diffuse_color + environment_brdf) * ambient.rgb * occlusion;
  vec4 environment = kEnvironment ? environments[view].params : vec4(0.0);
  if (kEnvironment && environment.z > 0.5) {
    mat3 to_environment = mat3(environments[view].environment_from_world);
    vec3 diffuse = environment_diffuse(view, normalize(to_environment * s.n));
    vec3 reflection = to_environment * reflect(-s.v, s.n);
    vec3 glossy = textureLod(environment_map, reflection, perceptual_roughness * environment.y).rgb;
    ambient_light =
        (s.diffuse_color * diffuse + environment_brdf * glossy) * environment.x * occlusion;
  }
  vec3 emissive = pc.emissive.rgb;
  if ((flags & kFlagEmissiveTexture) != 0u) emissive *= texture(emissive_texture, in_uv).rgb;

  out_color = vec4((radiance + ambient_light + emissive) * camera_exposure.w, base.a);
}
