#pragma once

namespace client {

// Marks the one main 3D camera.
struct MainCamera {};

}  // namespace client
