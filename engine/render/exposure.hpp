#pragma once

namespace engine::render {

/// On a 3D camera: the exposure follows the picture. Each frame a histogram of the picture's
/// luminance (one pixel in every 4 x 4) is taken on the GPU; the mean of the part between the
/// `filter` fractions (dark and bright outliers cut off) sets a target compensation in EV that
/// would show it as mid-grey, limited to the range; the compensation moves towards it at most
/// `speed_brighten` or `speed_darken` EV per second, more slowly within
/// `exponential_transition_distance` EV of it (there it closes that fraction of the gap per second
/// and speed). Without the component the camera's own `exposure_ev100` alone applies; removing it
/// returns to that at once.
struct AutoExposure {
  /// Compensation limits in EV, and the span of the histogram around mid-grey.
  float range_min = -8.0f;
  float range_max = 8.0f;
  /// Share of the darkest and of the brightest pixels left out of the mean.
  float filter_low = 0.10f;
  float filter_high = 0.90f;
  float speed_brighten = 3.0f;
  float speed_darken = 1.0f;
  float exponential_transition_distance = 1.5f;

  friend bool operator==(const AutoExposure&, const AutoExposure&) = default;
};

}  // namespace engine::render
