#pragma once
// Pieces of the module that its own files (and its tests) share; not for other callers.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace quarvel::app_dirs::detail {

// data base / quarvel: never written by the client, but confined writes may target it.
std::optional<std::filesystem::path> app_data_dir();

// Whether `path` is `dir` or lies below it, compared component by component, so that
// /c/quarvel2 is not under /c/quarvel.
bool is_under(const std::filesystem::path& path, const std::filesystem::path& dir);

// First half of a replacing write: `bytes` land in a new temporary file beside `path`, whose
// name is returned. The file at `path` is not touched.
std::expected<std::filesystem::path, std::error_code> stage_file(const std::filesystem::path& path,
                                                                 std::string_view bytes);

// Second half: the staged file atomically takes the place of `path`.
std::expected<void, std::error_code> commit_staged(const std::filesystem::path& staged,
                                                   const std::filesystem::path& path);

}  // namespace quarvel::app_dirs::detail
