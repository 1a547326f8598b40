// For UI material fragment shaders: the quad's rounded corners. A material shader declares
//   layout(location = 1) in vec2 in_pixel;
//   layout(location = 2) flat in uint in_quad;
// and multiplies its alpha by ui_material_coverage(in_pixel, in_quad) to honour the corner radii.

#include "ui_quads.glsl"

float ui_material_coverage(vec2 pixel, uint quad) { return quad_coverage(quads[quad], pixel); }
