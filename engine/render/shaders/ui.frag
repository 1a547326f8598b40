#version 450
#extension GL_GOOGLE_include_directive : require
#include "ui.glsl"

layout(set = 1, binding = 0) uniform sampler2D quad_image;

layout(location = 0) in vec2 in_local_uv;
layout(location = 1) in vec2 in_pixel;
layout(location = 2) flat in uint in_quad;

layout(location = 0) out vec4 out_color;

void main() {
  Quad quad = quads[in_quad];
  uint kind = quad.kind.x;
  vec2 uv = mix(quad.uv.xy, quad.uv.zw, in_local_uv);
  if (kind == 2u) {
    out_color = vec4(quad.color.rgb, quad.color.a * texture(quad_image, uv).r);
    return;
  }
  if (kind == 3u) {
    out_color = quad.color * texture(quad_image, uv);
    return;
  }

  float outer_coverage = quad_coverage(quad, in_pixel);

  vec4 fill = quad.color;
  if (kind == 1u) fill *= texture(quad_image, uv);

  vec4 b = quad.border;  // left, top, right, bottom
  vec4 color = fill;
  if (any(greaterThan(b, vec4(0.0)))) {
    vec2 inner_min = quad.rect.xy + b.xy;
    vec2 inner_max = quad.rect.zw - b.zw;
    vec2 inner_centre = (inner_min + inner_max) * 0.5;
    vec2 inner_half = max((inner_max - inner_min) * 0.5, vec2(0.0));
    vec4 inner_radii = max(quad.radii - vec4(max(b.x, b.y), max(b.z, b.y), max(b.z, b.w), max(b.x, b.w)), 0.0);
    float inner = rounded_box_distance(in_pixel - inner_centre, inner_half, inner_radii);
    float inner_coverage = clamp(0.5 - inner, 0.0, 1.0);
    // The side whose border band the pixel lies deepest in, relative to the band's width.
    vec4 depth = vec4(in_pixel.x - quad.rect.x, in_pixel.y - quad.rect.y,
                      quad.rect.z - in_pixel.x, quad.rect.w - in_pixel.y) / max(b, vec4(1e-3));
    int side = 0;
    for (int i = 1; i < 4; ++i) {
      if (depth[i] < depth[side]) side = i;
    }
    color = mix(quad.border_colors[side], fill, inner_coverage);
  }
  out_color = vec4(color.rgb, color.a * outer_coverage);
}
