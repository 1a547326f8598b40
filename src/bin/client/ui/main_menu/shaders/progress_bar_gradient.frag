#version 450
#extension GL_GOOGLE_include_directive : require

// The loading bar's fill: a vertical gradient from the top colour to the bottom one, with the
// node's rounded corners.
#include "ui_material.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec2 in_pixel;
layout(location = 2) flat in uint in_quad;

// Layout (std140) of ProgressBarGradientMaterial's uniform bytes.
layout(set = 1, binding = 0) uniform ProgressBarGradient {
  vec4 color_top;
  vec4 color_bottom;
} gradient;

layout(location = 0) out vec4 out_color;

void main() {
  out_color = mix(gradient.color_top, gradient.color_bottom, in_uv.y);
  out_color.a *= ui_material_coverage(in_pixel, in_quad);
}
