#version 450
#extension GL_GOOGLE_include_directive : require
#include "scene.glsl"
#include "mesh_constants.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_uv;
layout(location = 3) in vec4 in_tangent;

layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec3 out_normal;
layout(location = 2) out vec2 out_uv;
layout(location = 3) out vec4 out_tangent;

// Normals transform by the inverse transpose; the cofactor matrix is that times the determinant,
// whose sign keeps mirrored instances' normals outwards (their length is normalised later).
mat3 normal_matrix(mat3 m) {
  mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
  return dot(m[0], cofactor[0]) < 0.0 ? -cofactor : cofactor;
}

void main() {
  Instance instance = instances[draw_instances[gl_InstanceIndex]];
  vec4 world = instance.world_from_local * vec4(in_position, 1.0);
  out_world_position = world.xyz;
  out_normal = normal_matrix(mat3(instance.world_from_local)) * in_normal;
  out_tangent = vec4(mat3(instance.world_from_local) * in_tangent.xyz, in_tangent.w);
  vec3 uv = vec3(in_uv, 1.0);
  out_uv = vec2(dot(pc.uv_row0.xyz, uv), dot(pc.uv_row1.xyz, uv));
  gl_Position = views[pc.view_flags.x].clip_from_world * world;
}
