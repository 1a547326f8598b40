// The push constants of the two auto exposure compute passes.

layout(push_constant) uniform ExposureSettings {
  uint slot;
  float min_ev;         // histogram span and compensation limits around mid-grey
  float max_ev;
  float filter_low;
  float filter_high;
  float speed_brighten;
  float speed_darken;
  float transition;
  float delta_seconds;
  uint reset;           // start again from no compensation
  uint width;
  uint height;
} settings;
