#version 450

// Alpha-masked casters: cut-away parts cast no shadow.

layout(set = 1, binding = 0) uniform sampler2D base_color_texture;

layout(push_constant) uniform ShadowConstants {
  mat4 clip_from_world;
  vec4 alpha;
  vec4 uv_row0;
  vec4 uv_row1;
} pc;

layout(location = 0) in vec2 in_uv;

void main() {
  float alpha = pc.alpha.x;
  if (pc.alpha.z != 0.0) alpha *= texture(base_color_texture, in_uv).a;
  if (alpha < pc.alpha.y) discard;
}
