#pragma once
// A look at a startup pack's ZIP structure before any of its data is read: which entries it has
// and how they are compressed.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace client::systems {

// Checks that `bytes` end in a central directory (no ZIP64, offsets that need no correction)
// whose every entry, in the directory and in its local header, uses a method a pack may use:
// stored, deflate, bzip2 or zstd. Others (PPMd asks for up to 256 MB before the first byte)
// are refused before a decoder sees them. Returns the number of entries; errors read
// "Failed to open ZIP: ...".
std::expected<std::size_t, std::string> check_zip_structure(std::string_view bytes);

}  // namespace client::systems
