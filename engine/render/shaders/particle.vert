#version 450

// One particle per instance: a square facing the camera, six vertices.
struct Quad {
  vec4 position_size;  // xyz world position, w edge length
  vec4 color;          // linear RGBA
};

layout(set = 1, binding = 0, std430) readonly buffer Quads { Quad quads[]; };

layout(push_constant) uniform ParticleConstants {
  mat4 clip_from_world;
  vec4 camera_right;
  vec4 camera_up;
} pc;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec4 out_color;

void main() {
  const vec2 corners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
  Quad quad = quads[gl_InstanceIndex];
  vec2 corner = corners[gl_VertexIndex];
  vec2 offset = (corner - 0.5) * quad.position_size.w;
  vec3 world = quad.position_size.xyz + pc.camera_right.xyz * offset.x + pc.camera_up.xyz * offset.y;
  out_uv = vec2(corner.x, 1.0 - corner.y);  // the image's top row at the top
  out_color = quad.color;
  gl_Position = pc.clip_from_world * vec4(world, 1.0);
}
