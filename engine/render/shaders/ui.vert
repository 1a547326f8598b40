#version 450
#extension GL_GOOGLE_include_directive : require
#include "ui.glsl"

layout(location = 0) out vec2 out_local_uv;
layout(location = 1) out vec2 out_pixel;
layout(location = 2) flat out uint out_quad;

void main() {
  const vec2 corners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
  Quad quad = quads[gl_InstanceIndex];
  vec2 corner = corners[gl_VertexIndex];
  vec2 pixel = mix(quad.rect.xy, quad.rect.zw, corner);
  out_local_uv = corner;
  out_pixel = pixel;
  out_quad = gl_InstanceIndex;
  gl_Position = vec4(pixel / pc.target_size * 2.0 - 1.0, 0.0, 1.0);
}
