#pragma once
// The server assets' part of the schedule: the asset manager on the cache folder, its requests,
// the loading indicator and the placeholders that become models.

#include <filesystem>

#include "engine/app/app.hpp"

namespace client {

void add_asset_systems(engine::App& app, const std::filesystem::path& cache_dir);

}  // namespace client
