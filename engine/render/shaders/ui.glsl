// 2D quads of the UI pass: one instance per quad, positions in target pixels.

#include "ui_quads.glsl"

layout(push_constant) uniform UiConstants {
  vec2 target_size;
} pc;
