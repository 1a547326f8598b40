#version 450

// The main menu's animated aurora over a vertical background gradient, drawn on a 2D mesh.

layout(location = 0) in vec2 in_uv;

// Field order and layout (std140) are those of AuroraMaterial's uniform bytes.
layout(set = 1, binding = 0) uniform Aurora {
  float time;
  float amplitude;
  float blend;
  vec2 resolution;  // kept for the material's users; the shading does not need it
  vec3 color_stop_0;
  vec3 color_stop_1;
  vec3 color_stop_2;
  vec3 bg_color_top;
  vec3 bg_color_bottom;
} aurora;

layout(location = 0) out vec4 out_color;

// Remainder that truncates toward zero, as the noise's reference formulation computes it.
vec3 mod289(vec3 x) { return x - 289.0 * trunc(x / 289.0); }
vec2 mod289(vec2 x) { return x - 289.0 * trunc(x / 289.0); }
vec3 permute(vec3 x) { return mod289((x * 34.0 + 1.0) * x); }

// Two-dimensional simplex noise with a permutation polynomial, in its common shader form.
float snoise(vec2 v) {
  const vec4 C = vec4(0.211324865405187,    // (3 - sqrt(3)) / 6
                      0.366025403784439,    // (sqrt(3) - 1) / 2
                      -0.577350269189626,   // -1 + 2 * C.x
                      0.024390243902439);   // 1 / 41
  vec2 i = floor(v + dot(v, C.yy));
  vec2 x0 = v - i + dot(i, C.xx);
  vec2 i1 = x0.x > x0.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
  vec4 x12 = x0.xyxy + C.xxzz;
  x12.xy -= i1;
  i = mod289(i);
  vec3 p = permute(permute(i.y + vec3(0.0, i1.y, 1.0)) + i.x + vec3(0.0, i1.x, 1.0));
  vec3 m = max(0.5 - vec3(dot(x0, x0), dot(x12.xy, x12.xy), dot(x12.zw, x12.zw)), 0.0);
  m = m * m;
  m = m * m;
  vec3 x = 2.0 * fract(p * C.www) - 1.0;
  vec3 h = abs(x) - 0.5;
  vec3 a0 = x - floor(x + 0.5);
  m *= 1.79284291400159 - 0.85373472095314 * (a0 * a0 + h * h);
  vec3 g;
  g.x = a0.x * x0.x + h.x * x0.y;
  g.yz = a0.yz * x12.xz + h.yz * x12.yw;
  return 130.0 * dot(m, g);
}

void main() {
  float u = in_uv.x;
  float v = in_uv.y;
  vec3 bg = mix(aurora.bg_color_top, aurora.bg_color_bottom, v);
  vec3 ramp = u < 0.5 ? mix(aurora.color_stop_0, aurora.color_stop_1, u / 0.5)
                      : mix(aurora.color_stop_1, aurora.color_stop_2, (u - 0.5) / 0.5);
  float n = snoise(vec2(u * 2.0 + aurora.time * 0.1, aurora.time * 0.25));
  float height = exp(n * 0.5 * aurora.amplitude);
  height = (1.0 - v) * 2.0 - height + 0.2;
  float intensity = 0.6 * height;
  float alpha = smoothstep(0.20 - aurora.blend * 0.5, 0.20 + aurora.blend * 0.5, intensity);
  out_color = vec4(mix(bg, intensity * ramp, alpha), 1.0);
}
