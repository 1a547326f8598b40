#pragma once
// Fog machines: every entity marked `FogMachineFog` gets a cloud of CPU fog particles drawn as a
// volumetric fog volume. The plugin wires the fog's systems; they run in every application
// state, so fog goes with its machine whenever the world is cleared.

#include "engine/app/app.hpp"

namespace client::rendering::fog_machine {

struct FogMachinePlugin {
  void build(engine::App& app) const;
};

}  // namespace client::rendering::fog_machine
