#pragma once

#include <cstdint>
#include <string>

#include "engine/assets/asset_id.hpp"

namespace engine::assets {

// Where a load stands. Assets the server did not load (added in code) are `NotLoaded` to it.
enum class LoadState : std::uint8_t { NotLoaded, Loading, Loaded, Failed };

// Message written in the frame in which a load ends, once per asset it was asked for.
struct AssetLoadEnded {
  UntypedAssetId id;
  std::string path;
  LoadState state = LoadState::Loaded;  // Loaded or Failed
  std::string error;                    // why it failed
};

}  // namespace engine::assets
