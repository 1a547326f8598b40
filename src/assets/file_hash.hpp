#pragma once
// XXH3-64 (seed 0, default secret) of byte strings and whole files: the digest the server lists
// for every asset it offers.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <stop_token>
#include <system_error>

namespace quarvel::assets {

std::uint64_t xxh3_64(std::span<const std::uint8_t> bytes);

// The digest of the file's whole content, read in large blocks. A stop request ends the read
// early with `operation_canceled`.
std::expected<std::uint64_t, std::error_code> hash_file(const std::filesystem::path& path,
                                                        std::stop_token stop = {});

}  // namespace quarvel::assets
