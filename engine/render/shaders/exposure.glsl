// What the auto exposure passes and tone mapping share: per camera target, the compensation in
// EV the tone mapping applies and the luminance histogram of the frame.

const uint kExposureBins = 64u;
// The luminance a pixel of mean brightness is shown at: mid-grey.
const float kMidGrey = 0.18;

struct ExposureSlot {
  float compensation;  // EV added to the camera's own exposure
  uint pad0;
  uint pad1;
  uint pad2;
  uint bins[kExposureBins];
};

#ifndef EXPOSURE_ACCESS
#define EXPOSURE_ACCESS
#endif
layout(set = 1, binding = 0, std430) EXPOSURE_ACCESS buffer ExposureSlots { ExposureSlot exposure_slots[]; };
