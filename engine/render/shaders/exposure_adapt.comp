#version 450
#extension GL_GOOGLE_include_directive : require
#include "exposure.glsl"
#include "exposure_settings.glsl"

// Takes the mean EV of the histogram without its darkest and brightest shares, sets the target
// compensation that shows it as mid-grey, moves the compensation towards it at the camera's
// speeds, and empties the histogram for the next frame.
layout(local_size_x = 1) in;

void main() {
  uint slot = settings.slot;
  float total = 0.0;
  for (uint i = 0u; i < kExposureBins; ++i) total += float(exposure_slots[slot].bins[i]);
  float low = settings.filter_low * total;
  float high = settings.filter_high * total;
  float bin_width = (settings.max_ev - settings.min_ev) / float(kExposureBins);
  float before = 0.0;
  float weight = 0.0;
  float sum = 0.0;
  for (uint i = 0u; i < kExposureBins; ++i) {
    float after = before + float(exposure_slots[slot].bins[i]);
    float kept = clamp(after, low, high) - clamp(before, low, high);
    sum += kept * (settings.min_ev + (float(i) + 0.5) * bin_width);
    weight += kept;
    before = after;
    exposure_slots[slot].bins[i] = 0u;
  }
  float current = settings.reset != 0u ? 0.0 : exposure_slots[slot].compensation;
  if (weight <= 0.0) {
    exposure_slots[slot].compensation = current;
    return;
  }
  float target = clamp(-sum / weight, settings.min_ev, settings.max_ev);
  float gap = target - current;
  float speed = gap > 0.0 ? settings.speed_brighten : settings.speed_darken;
  // Full speed far from the target; within the transition distance the speed falls with the gap,
  // so the compensation settles exponentially instead of overshooting.
  float slow = settings.transition > 0.0 ? min(1.0, abs(gap) / settings.transition) : 1.0;
  float step = min(abs(gap), speed * settings.delta_seconds * slow);
  exposure_slots[slot].compensation = current + sign(gap) * step;
}
