#pragma once
// Collision sounds: rigid bodies that start touching sound by their surface materials, placed
// between them, on the Collision bus, under a global and a per-pair cooldown. In the Auto mode
// they switch themselves off while the frame rate is low.

namespace client::audio {

// Marks a spawned collision sound.
struct CollisionSoundEmitter {};

}  // namespace client::audio
