// Push constants of the mesh pipelines: the view and the material of one instanced draw.

layout(push_constant) uniform DrawConstants {
  uvec4 view_flags;         // x view index, y material flags, z the view's first shadow page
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
const uint kFlagDoubleSided = 128u;
const uint kFlagOcclusionTexture = 256u;

// How the pipeline treats alpha: 0 opaque, 1 cut at the cutoff, 2 blended.
layout(constant_id = 0) const uint kAlphaMode = 0u;
// What the camera's view needs: a software GPU runs code under a branch not taken all the same,
// so views without shadowed lights or an environment light use pipelines without that code.
// The view's directional lights with shadows are counted: indices the constants give are read
// once for all pixels.
layout(constant_id = 1) const uint kShadowedDirectionals = 4u;
layout(constant_id = 2) const bool kShadowedSpot = true;
layout(constant_id = 3) const bool kEnvironment = true;
layout(constant_id = 4) const bool kShadowedPoint = true;
// Whether the view has directional lights without shadows: a loop runs its body once even with
// nothing to loop over.
layout(constant_id = 5) const bool kPlainDirectional = true;
