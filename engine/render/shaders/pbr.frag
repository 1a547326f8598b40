#version 450
#extension GL_GOOGLE_include_directive : require
#include "scene.glsl"

layout(set = 1, binding = 0) uniform sampler2D base_color_texture;
layout(set = 1, binding = 1) uniform sampler2D metallic_roughness_texture;
layout(set = 1, binding = 2) uniform sampler2D normal_texture;
layout(set = 1, binding = 3) uniform sampler2D emissive_texture;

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
  return f0 + (vec3(1.0) - f0) * pow(1.0 - v_dot_h, 5.0);
}

// Windowed inverse-square falloff: reaches zero at the light's range.
float distance_attenuation(float distance_squared, float inverse_range_squared) {
  float factor = distance_squared * inverse_range_squared;
  float smooth_factor = clamp(1.0 - factor * factor, 0.0, 1.0);
  return smooth_factor * smooth_factor / max(distance_squared, 1e-4);
}

vec3 env_brdf_approx(vec3 f0, float roughness, float n_dot_v) {
  const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
  const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
  vec4 r = roughness * c0 + c1;
  float a004 = min(r.x * r.x, exp2(-9.28 * n_dot_v)) * r.x + r.y;
  vec2 ab = vec2(-1.04, 1.04) * a004 + r.zw;
  return f0 * ab.x + ab.y;
}

void main() {
  uint flags = pc.view_flags.y;
  vec4 base = pc.base_color;
  if ((flags & kFlagBaseTexture) != 0u) base *= texture(base_color_texture, in_uv);

  if ((flags & kFlagAlphaMask) != 0u) {
    if (base.a < pc.params.z) discard;
    base.a = 1.0;
  } else if ((flags & kFlagAlphaBlend) == 0u) {
    base.a = 1.0;
  }

  if ((flags & kFlagUnlit) != 0u) {
    out_color = base;
    return;
  }

  View view = views[pc.view_flags.x];
  float exposure = view.position_exposure.w;
  vec3 n = normalize(in_normal);
  if (!gl_FrontFacing && (flags & kFlagDoubleSided) != 0u) n = -n;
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
  float roughness = perceptual_roughness * perceptual_roughness;
  float reflectance = pc.params.w;
  vec3 f0 = 0.16 * reflectance * reflectance * (1.0 - metallic) + base.rgb * metallic;
  vec3 diffuse_color = base.rgb * (1.0 - metallic);

  vec3 v = normalize(view.position_exposure.xyz - in_world_position);
  float n_dot_v = max(dot(n, v), 1e-4);

  vec3 radiance = vec3(0.0);
  for (uint i = 0u; i < light_count.x; ++i) {
    Light light = lights[i];
    uint kind = uint(light.direction_kind.w);
    vec3 l;
    vec3 incoming = light.color.rgb;
    float specular_roughness = roughness;
    if (kind == 2u) {
      l = -light.direction_kind.xyz;
    } else {
      vec3 to_light = light.position_range.xyz - in_world_position;
      float distance_squared = dot(to_light, to_light);
      l = to_light * inversesqrt(max(distance_squared, 1e-8));
      float inverse_range = 1.0 / max(light.position_range.w, 1e-4);
      incoming *= distance_attenuation(distance_squared, inverse_range * inverse_range);
      // A bulb of some size widens the highlight: roughness grows with its apparent size.
      float radius = light.spot_radius.z;
      if (radius > 0.0) {
        specular_roughness = clamp(roughness + radius * 0.5 * inversesqrt(max(distance_squared, 1e-8)), 0.0, 1.0);
      }
      if (kind == 1u) {
        float cd = dot(light.direction_kind.xyz, -l);
        float cone = clamp(cd * light.spot_radius.x + light.spot_radius.y, 0.0, 1.0);
        incoming *= cone * cone;
      }
    }
    float n_dot_l = dot(n, l);
    if (n_dot_l <= 0.0) continue;
    vec3 h = normalize(l + v);
    float n_dot_h = max(dot(n, h), 0.0);
    float v_dot_h = max(dot(v, h), 0.0);
    vec3 f = f_schlick(f0, v_dot_h);
    // The widened lobe keeps the energy of the narrow one: (a / a')^2 (sphere light normalisation).
    float normalization = (roughness / specular_roughness) * (roughness / specular_roughness);
    vec3 specular = d_ggx(specular_roughness, n_dot_h) * normalization *
                    v_smith_ggx_correlated(roughness, n_dot_v, n_dot_l) * f;
    vec3 diffuse = diffuse_color / kPi;
    radiance += (diffuse * (vec3(1.0) - f) + specular) * incoming * n_dot_l;
  }

  vec3 ambient_light = (diffuse_color + env_brdf_approx(f0, perceptual_roughness, n_dot_v)) * ambient.rgb;
  vec3 emissive = pc.emissive.rgb;
  if ((flags & kFlagEmissiveTexture) != 0u) emissive *= texture(emissive_texture, in_uv).rgb;

  out_color = vec4((radiance + ambient_light + emissive) * exposure, base.a);
}
