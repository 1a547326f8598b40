// The UI pass's quads (set 0, binding 0), shared by the built-in UI shader and UI material shaders.

struct Quad {
  vec4 rect;              // min.xy, max.xy in target pixels
  vec4 uv;                // min.xy, max.xy in the bound image
  vec4 color;             // fill colour, image tint or glyph colour
  vec4 radii;             // top-left, top-right, bottom-right, bottom-left
  vec4 border;            // left, top, right, bottom widths
  vec4 border_colors[4];  // left, top, right, bottom
  uvec4 kind;             // x: 0 rounded rect, 1 image, 2 coverage glyph, 3 colour glyph
};

layout(set = 0, binding = 0, std430) readonly buffer Quads { Quad quads[]; };

// Signed distance to a box of half size `half_size` with per-corner radii (y downwards).
float rounded_box_distance(vec2 p, vec2 half_size, vec4 radii) {
  float r = p.x > 0.0 ? (p.y > 0.0 ? radii.z : radii.y) : (p.y > 0.0 ? radii.w : radii.x);
  vec2 q = abs(p) - half_size + r;
  return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - r;
}

// How much of the pixel at `pixel` the quad's rounded outline covers (0 to 1).
float quad_coverage(Quad quad, vec2 pixel) {
  vec2 centre = (quad.rect.xy + quad.rect.zw) * 0.5;
  vec2 half_size = (quad.rect.zw - quad.rect.xy) * 0.5;
  return clamp(0.5 - rounded_box_distance(pixel - centre, half_size, quad.radii), 0.0, 1.0);
}
