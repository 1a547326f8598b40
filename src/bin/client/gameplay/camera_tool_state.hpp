#pragma once
// The camera weapon's zoom, which mouse look follows too.

namespace client::gameplay::weapons {

struct CameraToolState {
  float fov = 20.0f;       // degrees, while the camera is equipped
  float base_fov = 70.0f;  // the reference the zoom is measured against
  bool zooming = false;
};

}  // namespace client::gameplay::weapons
