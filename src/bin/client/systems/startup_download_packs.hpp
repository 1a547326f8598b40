#pragma once
// What each startup pack put in the cache, kept between runs in ".packs" beside ".etags": one
// "pack<TAB>file<TAB>size" line per file. A pack whose tag still matches is taken as present
// only while every one of its files is there with its size.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "src/bin/client/systems/startup_download_zip.hpp"

namespace client::systems {

using PackContents = std::unordered_map<std::string, std::vector<PackEntry>>;

// Lines end with "\n" or "\r\n"; a line without two tabs or with a size that is no number is
// dropped (its pack then counts as unknown, so it is extracted again).
PackContents parse_pack_contents(std::string_view text);
// The record of `cache_dir`; empty when ".packs" is missing or unreadable.
PackContents read_pack_contents(const std::filesystem::path& cache_dir);
// Replaces ".packs" in `cache_dir`. A pack with a file name that the format cannot hold (a tab
// or a line break in it) is left out, so it is extracted again on the next run.
std::expected<void, std::error_code> write_pack_contents(const std::filesystem::path& cache_dir,
                                                         const PackContents& contents);

// Whether every file of the pack is in `cache_dir` as a regular file of its recorded size.
bool pack_files_present(const std::filesystem::path& cache_dir,
                        const std::vector<PackEntry>& entries);

}  // namespace client::systems
