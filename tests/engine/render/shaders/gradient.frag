#version 450

// A vertical gradient, as a UI material or a 2D mesh material would draw one.
layout(location = 0) in vec2 in_uv;
layout(set = 1, binding = 0) uniform Gradient {
  vec4 color_top;
  vec4 color_bottom;
} gradient;

layout(location = 0) out vec4 out_color;

void main() { out_color = mix(gradient.color_top, gradient.color_bottom, in_uv.y); }
