#version 450

// One triangle over the whole target at the far plane (depth 0, reversed), so only pixels no
// geometry covered pass the depth test.
layout(location = 0) out vec2 out_ndc;

void main() {
  vec2 uv = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
  out_ndc = uv * 2.0 - 1.0;
  gl_Position = vec4(out_ndc, 0.0, 1.0);
}
