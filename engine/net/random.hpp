#pragma once

#include <cstdint>

namespace engine::net {

// 64 bits from the kernel's random source, for values a peer must not be able to predict.
std::uint64_t secure_random_u64();

}  // namespace engine::net
