#version 450
#extension GL_GOOGLE_include_directive : require
#include "exposure.glsl"
#include "exposure_settings.glsl"

// Counts one pixel of every 4 x 4 block of the frame into bins of EV around mid-grey; darker and
// brighter ones fall into the first and last bin. Metering needs no more than that.
layout(local_size_x = 16, local_size_y = 16) in;
layout(set = 0, binding = 0) uniform sampler2D hdr_image;

shared uint local_bins[kExposureBins];

void main() {
  uint index = gl_LocalInvocationIndex;
  if (index < kExposureBins) local_bins[index] = 0u;
  barrier();
  uvec2 block = gl_GlobalInvocationID.xy;
  if (block.x * 4u < settings.width && block.y * 4u < settings.height) {
    uvec2 pixel = min(block * 4u + 2u, uvec2(settings.width, settings.height) - 1u);
    vec3 rgb = max(texelFetch(hdr_image, ivec2(pixel), 0).rgb, vec3(0.0));
    float luminance = dot(rgb, vec3(0.2126, 0.7152, 0.0722));
    float ev = log2(max(luminance, 1e-10) / kMidGrey);
    float t = clamp((ev - settings.min_ev) / (settings.max_ev - settings.min_ev), 0.0, 1.0);
    uint bin = min(uint(t * float(kExposureBins)), kExposureBins - 1u);
    atomicAdd(local_bins[bin], 1u);
  }
  barrier();
  if (index < kExposureBins && local_bins[index] > 0u)
    atomicAdd(exposure_slots[settings.slot].bins[index], local_bins[index]);
}
