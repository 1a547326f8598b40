#pragma once
// The game's built-in models, generated at build time (generate_models.cpp) and compiled in.

#include <span>

namespace quarvel::models {

// The character every player is drawn with.
extern const std::span<const unsigned char> techniker_glb;
// The router world object.
extern const std::span<const unsigned char> fritzbox_glb;

}  // namespace quarvel::models
