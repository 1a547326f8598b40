#version 450

layout(location = 0) in vec3 in_position;
layout(location = 2) in vec2 in_uv;

layout(push_constant) uniform Mesh2dConstants {
  mat4 clip_from_local;
} pc;

// The same outputs as the UI quads' vertex shader, so one fragment shader can serve both.
layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec2 out_pixel;
layout(location = 2) flat out uint out_quad;

void main() {
  out_uv = in_uv;
  out_pixel = vec2(0.0);
  out_quad = 0u;
  gl_Position = pc.clip_from_local * vec4(in_position, 1.0);
}
