#pragma once

namespace client::rendering::fog_machine {

// Marks a world object that is a fog machine; the fog systems give each one its fog volume.
struct FogMachineFog {};

}  // namespace client::rendering::fog_machine
