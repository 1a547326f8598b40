// Frame-wide data shared by the mesh shaders (set 0).

struct View {
  mat4 clip_from_world;
  vec4 position_exposure;  // xyz camera position, w exposure factor
};

struct Instance {
  mat4 world_from_local;
  mat4 normal_from_local;
};

// kind in direction_kind.w: 0 point, 1 spot, 2 directional.
struct Light {
  vec4 position_range;      // xyz position, w range
  vec4 color;               // rgb = colour * luminous intensity (cd) or illuminance (lux)
  vec4 direction_kind;      // xyz direction the light travels, w kind
  vec4 spot_radius;         // x angle scale, y angle offset, z radius
};

layout(set = 0, binding = 0, std430) readonly buffer Views { View views[]; };
layout(set = 0, binding = 1, std430) readonly buffer Lights {
  vec4 ambient;             // rgb = colour * brightness
  uvec4 light_count;
  Light lights[];
};
layout(set = 0, binding = 2, std430) readonly buffer Instances { Instance instances[]; };

layout(push_constant) uniform DrawConstants {
  uvec4 view_flags;         // x view index, y material flags
  vec4 base_color;
  vec4 emissive;
  vec4 params;              // metallic, perceptual roughness, alpha cutoff, reflectance
  vec4 uv_row0;             // UV transform rows
  vec4 uv_row1;
} pc;

const uint kFlagBaseTexture = 1u;
const uint kFlagMetallicRoughnessTexture = 2u;
const uint kFlagNormalTexture = 4u;
const uint kFlagEmissiveTexture = 8u;
const uint kFlagUnlit = 16u;
const uint kFlagAlphaMask = 32u;
const uint kFlagAlphaBlend = 64u;
const uint kFlagDoubleSided = 128u;
