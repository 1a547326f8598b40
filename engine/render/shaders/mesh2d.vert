#version 450

layout(location = 0) in vec3 in_position;
layout(location = 2) in vec2 in_uv;

layout(push_constant) uniform Mesh2dConstants {
  mat4 clip_from_local;
} pc;

layout(location = 0) out vec2 out_uv;

void main() {
  out_uv = in_uv;
  gl_Position = pc.clip_from_local * vec4(in_position, 1.0);
}
