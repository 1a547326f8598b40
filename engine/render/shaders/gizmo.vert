#version 450

layout(location = 0) in vec4 in_position;
layout(location = 1) in vec4 in_color;

layout(push_constant) uniform GizmoConstants {
  mat4 clip_from_world;
} pc;

layout(location = 0) out vec4 out_color;

void main() {
  out_color = in_color;
  gl_Position = pc.clip_from_world * vec4(in_position.xyz, 1.0);
}
