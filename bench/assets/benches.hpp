#pragma once
// The asset benchmarks that bench_assets runs one after another; each prints its figures and
// returns false when it could not measure.

#include <cstddef>

namespace bench {

// Resident memory of the headless client before and after 100 visits to the game and back.
bool menu_memory();
// Checking a cache folder of `files` files holding `mib` MiB in all against the server's list,
// as a game start does, beside `xxhsum -H3` hashing the same files.
bool cache_verification(std::size_t mib, std::size_t files);
// One asset of `mib` MiB from the scripted server on loopback into the cache.
bool asset_transfer(std::size_t mib);

}  // namespace bench
