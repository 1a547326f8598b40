#pragma once
// Pieces of the module that its own files (and its tests) share; not for other callers.

#include <filesystem>
#include <optional>

namespace quarvel::app_dirs::detail {

// data base / quarvel: never written by the client, but confined writes may target it.
std::optional<std::filesystem::path> app_data_dir();

// "asset_cache" in the working folder, as an absolute path, when the system gives no cache
// base; then it is the asset cache and counts as an app folder.
std::optional<std::filesystem::path> fallback_asset_cache();

// Whether `path` is `dir` or lies below it, compared component by component, so that
// /c/quarvel2 is not under /c/quarvel.
bool is_under(const std::filesystem::path& path, const std::filesystem::path& dir);

}  // namespace quarvel::app_dirs::detail
