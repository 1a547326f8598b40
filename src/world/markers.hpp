#pragma once
// Markers of the static world that the server describes.

namespace quarvel::world {

// On every static geometry piece.
struct WorldGeometry {};
// On the ground plane's piece only.
struct Ground {};
// On the world's point lights, by which other systems pick them out.
struct LowPressureSodiumLamp {};
// On every light of the world, so leaving a game takes its lights with it.
struct WorldLight {};

}  // namespace quarvel::world
