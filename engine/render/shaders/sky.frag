#version 450

layout(set = 0, binding = 0) uniform samplerCube sky;

layout(push_constant) uniform SkyConstants {
  mat4 sky_from_clip;  // clip position to a direction in the sky's frame (no translation)
  vec4 scale;          // x brightness times the camera's exposure
} pc;

layout(location = 0) in vec2 in_ndc;
layout(location = 0) out vec4 out_color;

void main() {
  vec4 far_point = pc.sky_from_clip * vec4(in_ndc, 1.0, 1.0);
  vec3 direction = normalize(far_point.xyz / far_point.w);
  out_color = vec4(texture(sky, direction).rgb * pc.scale.x, 1.0);
}
