#version 450
#extension GL_GOOGLE_include_directive : require

// A vertical gradient with rounded corners, as a UI material or a 2D mesh material would draw one.
#include "ui_material.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec2 in_pixel;
layout(location = 2) flat in uint in_quad;
layout(set = 1, binding = 0) uniform Gradient {
  vec4 color_top;
  vec4 color_bottom;
  uint rounded;  // 2D meshes have no quad: they leave this 0
} gradient;

layout(location = 0) out vec4 out_color;

void main() {
  out_color = mix(gradient.color_top, gradient.color_bottom, in_uv.y);
  if (gradient.rounded != 0u) out_color.a *= ui_material_coverage(in_pixel, in_quad);
}
