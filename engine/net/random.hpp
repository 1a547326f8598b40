#pragma once

#include <cstdint>
#include <span>

namespace engine::net {

// Bytes from the kernel's random source, for values a peer must not be able to predict.
void secure_random_bytes(std::span<std::uint8_t> out);

}  // namespace engine::net
