#version 450
#extension GL_GOOGLE_include_directive : require
#include "scene.glsl"
#include "shadows.glsl"
#include "local_lights.glsl"

// Fog volumes, ray-marched from the camera to the nearest geometry through the boxes the view
// crosses, for each pixel of a smaller image whose pixels cover blocks of the target's. Densities
// of overlapping boxes add. Each sample takes in the light of the lights marked to light fog
// (their shadows included) and the camera's ambient fog light, and dims what lies behind; the
// result is the light and the transmittance, which fog_composite.frag blends over the target.

const uint kMaxDensityTextures = 8u;
const uint kMaxOverlap = 4u;
const float kPi = 3.14159265359;

struct FogVolume {
  mat4 local_from_world;  // to the unit cube around the origin
  vec4 fog_color;         // rgb, linear
  vec4 density_offset;    // x density per metre, yzw density texture offset
  vec4 params;            // x absorption, y scattering, z asymmetry, w light intensity
  vec4 tint_texture;      // rgb light tint, w density texture (-1 none)
  uvec4 layers;           // x render layers
};

layout(set = 1, binding = 0) uniform sampler2D scene_depth;
layout(set = 1, binding = 1, std430) readonly buffer FogVolumes { FogVolume volumes[]; };
layout(set = 1, binding = 2) uniform sampler3D density_textures[kMaxDensityTextures];

layout(push_constant) uniform FogConstants {
  mat4 world_from_clip;
  vec4 ambient;     // rgb ambient fog light (cd/m²)
  uvec4 counts;     // x view, y volumes, z steps, w the camera's render layers
  vec4 jitter;      // x amount 0 to 1
  uvec4 block;      // x target pixels per fog pixel along each axis
} pc;

layout(location = 0) out vec4 out_color;

vec3 at_clip(vec2 ndc, float depth) {
  vec4 p = pc.world_from_clip * vec4(ndc, depth, 1.0);
  return p.xyz / p.w;
}

// Where the segment from `a` to `b` (as 0..1) crosses the volume's box; empty when t0 >= t1.
vec2 box_span(FogVolume volume, vec3 a, vec3 b) {
  vec3 la = (volume.local_from_world * vec4(a, 1.0)).xyz;
  vec3 lb = (volume.local_from_world * vec4(b, 1.0)).xyz;
  vec3 d = lb - la;
  vec3 inv = 1.0 / mix(vec3(1e-9), d, greaterThan(abs(d), vec3(1e-9)));
  vec3 t_low = (vec3(-0.5) - la) * inv;
  vec3 t_high = (vec3(0.5) - la) * inv;
  vec3 t_near = min(t_low, t_high);
  vec3 t_far = max(t_low, t_high);
  float t0 = max(max(t_near.x, t_near.y), max(t_near.z, 0.0));
  float t1 = min(min(t_far.x, t_far.y), min(t_far.z, 1.0));
  return vec2(t0, t1);
}

// Indexed by constants only, so no device feature for dynamic indexing is needed.
float sampled_density(int index, vec3 uvw) {
  switch (index) {
    case 0: return texture(density_textures[0], uvw).r;
    case 1: return texture(density_textures[1], uvw).r;
    case 2: return texture(density_textures[2], uvw).r;
    case 3: return texture(density_textures[3], uvw).r;
    case 4: return texture(density_textures[4], uvw).r;
    case 5: return texture(density_textures[5], uvw).r;
    case 6: return texture(density_textures[6], uvw).r;
    default: return texture(density_textures[7], uvw).r;
  }
}

float henyey_greenstein(float g, float cos_theta) {
  float g2 = g * g;
  return (1.0 - g2) / (4.0 * kPi * pow(max(1.0 + g2 - 2.0 * g * cos_theta, 1e-6), 1.5));
}

float pixel_noise(vec2 pixel) {
  return fract(52.9829189 * fract(dot(pixel, vec2(0.06711056, 0.00583715))));
}

void main() {
  View view = views[pc.counts.x];
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  ivec2 size = textureSize(scene_depth, 0);
  int block = int(max(pc.block.x, 1u));
  ivec2 first = pixel * block;
  // The block's nearest geometry (reversed depth: the largest), so fog never covers it.
  float depth = 0.0;
  for (int y = 0; y < block; ++y) {
    for (int x = 0; x < block; ++x)
      depth = max(depth, texelFetch(scene_depth, min(first + ivec2(x, y), size - 1), 0).r);
  }
  vec2 target_pixel = (vec2(first) + 0.5 * float(block));
  vec2 ndc = target_pixel / vec2(size) * 2.0 - 1.0;
  vec3 start = at_clip(ndc, 1.0);  // the near plane
  vec3 end = at_clip(ndc, depth);  // the nearest geometry, else the far plane
  float span_start = 1.0, span_end = 0.0;
  for (uint v = 0u; v < pc.counts.y; ++v) {
    if ((volumes[v].layers.x & pc.counts.w) == 0u) continue;
    vec2 span = box_span(volumes[v], start, end);
    if (span.x < span.y) {
      span_start = min(span_start, span.x);
      span_end = max(span_end, span.y);
    }
  }
  if (span_start >= span_end) {
    out_color = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }

  vec3 ray = end - start;
  float length_total = length(ray);
  vec3 direction = ray / max(length_total, 1e-6);
  uint steps = max(pc.counts.z, 1u);
  float step_length = (span_end - span_start) * length_total / float(steps);
  float offset = 0.5 + pc.jitter.x * (pixel_noise(vec2(pixel)) - 0.5);

  vec3 light = vec3(0.0);
  float transmittance = 1.0;
  for (uint i = 0u; i < steps; ++i) {
    float t = span_start + (float(i) + offset) / float(steps) * (span_end - span_start);
    vec3 position = start + ray * t;
    // The volumes holding this sample: their scattering colour, light weight and asymmetry.
    float extinction = 0.0;
    vec3 scatter = vec3(0.0);
    vec3 light_weight[kMaxOverlap];
    float asymmetry[kMaxOverlap];
    uint inside = 0u;
    for (uint v = 0u; v < pc.counts.y && inside < kMaxOverlap; ++v) {
      FogVolume volume = volumes[v];
      if ((volume.layers.x & pc.counts.w) == 0u) continue;
      vec3 local = (volume.local_from_world * vec4(position, 1.0)).xyz;
      if (any(greaterThan(abs(local), vec3(0.5)))) continue;
      float density = volume.density_offset.x;
      int texture_index = int(volume.tint_texture.w);
      if (texture_index >= 0)
        density *= sampled_density(texture_index, local + 0.5 + volume.density_offset.yzw);
      if (density <= 0.0) continue;
      float scattering = density * volume.params.y;
      extinction += density * (volume.params.x + volume.params.y);
      scatter += scattering * volume.fog_color.rgb;
      light_weight[inside] = scattering * volume.fog_color.rgb * volume.tint_texture.rgb *
                             volume.params.w;
      asymmetry[inside] = volume.params.z;
      ++inside;
    }
    if (extinction <= 0.0) continue;

    vec3 in_scattered = scatter * pc.ambient.rgb;
    float view_depth = -dot(view.view_z_row, vec4(position, 1.0));
    uint first_directional = view.cluster_info.z;
    uint directional_end = first_directional + directional_plain(view.cluster_info) +
                           directional_shadowed(view.cluster_info);
    for (uint l = first_directional; l < directional_end; ++l) {
      if (directional_lights[l].bias.y < 0.5) continue;
      vec4 direction_cascades = directional_lights[l].direction_cascades;
      vec3 incoming = directional_lights[l].color_layer.rgb;
      if (direction_cascades.w > 0.0)
        incoming *= directional_shadow(uint(directional_lights[l].color_layer.w), position,
                                       vec3(0.0), view_depth);
      float cos_theta = dot(direction_cascades.xyz, -direction);
      for (uint v = 0u; v < inside; ++v)
        in_scattered += light_weight[v] * henyey_greenstein(asymmetry[v], cos_theta) * incoming;
    }
    uvec2 list = cluster_list(view.cluster_info,
                              cluster_at(view.cluster_scale, view.cluster_info.y != 0u,
                                         target_pixel, view_depth));
    uint spots_begin = list.x + cluster_plain(list);
    uint spots_end = spots_begin + cluster_spots(list);
    uint list_end = spots_end + cluster_points(list);
    for (uint k = list.x; k < list_end; ++k) {
      uint index = cluster_lights[k];
      // Spots with shadows are listed by map, and read from the shadow look-ups.
      bool shadowed_spot = k >= spots_begin && k < spots_end;
      Light lamp;
      if (shadowed_spot) {
        lamp = spot_shadows[index].light;
      } else {
        lamp = lights[index];
      }
      if (lamp.shadow.z < 0.5) continue;
      vec3 to_light = lamp.position_range.xyz - position;
      float distance_squared = dot(to_light, to_light);
      float inverse_range = 1.0 / max(lamp.position_range.w, 1e-4);
      float attenuation = distance_attenuation(distance_squared, inverse_range * inverse_range);
      if (attenuation <= 0.0) continue;
      vec3 l = to_light * inversesqrt(max(distance_squared, 1e-8));
      vec3 incoming = lamp.color_radius.rgb * attenuation;
      if (lamp.direction_kind.w > 0.5) {
        float cone = clamp(dot(lamp.direction_kind.xyz, -l) * lamp.spot_shadow.x +
                               lamp.spot_shadow.y, 0.0, 1.0);
        incoming *= cone * cone;
      }
      if (lamp.spot_shadow.z >= 0.0 && dot(incoming, incoming) > 0.0) {
        incoming *= shadowed_spot ? spot_shadow(index, position, vec3(0.0))
                                               : point_shadow(index, position, vec3(0.0));
      }
      float cos_theta = dot(-l, -direction);
      for (uint v = 0u; v < inside; ++v)
        in_scattered += light_weight[v] * henyey_greenstein(asymmetry[v], cos_theta) * incoming;
    }

    // Exact for constant fog over the step: what is taken in, dimmed on its way out of it.
    float step_transmittance = exp(-extinction * step_length);
    light += transmittance * in_scattered * (1.0 - step_transmittance) / extinction;
    transmittance *= step_transmittance;
  }
  out_color = vec4(light * view.position_exposure.w, transmittance);
}
