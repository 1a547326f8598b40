#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace engine::assets {

// The whole file; errors (cannot open, a read that fails part-way, such as a folder opened as
// a file) name the path and the system's reason.
std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(
    const std::filesystem::path& path);

}  // namespace engine::assets
