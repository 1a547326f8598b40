#version 450
#extension GL_GOOGLE_include_directive : require
#include "scene.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 2) in vec2 in_uv;

layout(push_constant) uniform ShadowConstants {
  mat4 clip_from_world;     // the shadow map's projection
  vec4 alpha;               // x base alpha, y cutoff, z 1 when the base texture counts
  vec4 uv_row0;
  vec4 uv_row1;
} pc;

layout(location = 0) out vec2 out_uv;

void main() {
  Instance instance = instances[draw_instances[gl_InstanceIndex]];
  vec3 uv = vec3(in_uv, 1.0);
  out_uv = vec2(dot(pc.uv_row0.xyz, uv), dot(pc.uv_row1.xyz, uv));
  gl_Position = pc.clip_from_world * (instance.world_from_local * vec4(in_position, 1.0));
}
