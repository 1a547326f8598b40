#pragma once
// Change ticks: the world's counter advances once per system run; a value stamped with a tick
// newer than a system's previous run is "added" or "changed" for that system.

#include <cstdint>

namespace engine {

using Tick = uint64_t;

}  // namespace engine
