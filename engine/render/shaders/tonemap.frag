#version 450
#extension GL_GOOGLE_include_directive : require
#define EXPOSURE_ACCESS readonly
#include "exposure.glsl"

layout(set = 0, binding = 0) uniform sampler2D hdr_image;
layout(push_constant) uniform Settings {
  uint mode;          // 0 none, 1 Reinhard, 2 ACES fitted
  uint encode_srgb;   // the target stores the values as they are (UNORM) and needs encoding here
  int exposure_slot;  // the target's auto exposure, or -1
} settings;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

vec3 aces_fitted(vec3 x) {
  return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

vec3 srgb_encode(vec3 c) {
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

void main() {
  vec4 hdr = texture(hdr_image, in_uv);
  vec3 c = max(hdr.rgb, vec3(0.0));
  if (settings.exposure_slot >= 0) c *= exp2(exposure_slots[settings.exposure_slot].compensation);
  if (settings.mode == 1u) {
    c = c / (1.0 + c);
  } else if (settings.mode == 2u) {
    c = aces_fitted(c);
  }
  c = clamp(c, 0.0, 1.0);
  if (settings.encode_srgb != 0u) c = srgb_encode(c);
  out_color = vec4(c, 1.0);
}
