// Decoding a full state delta and encoding the player's state update, against a memcpy of the
// same bytes in the same run as the physical limit. Prints messages and bytes per second and
// the decode-to-memcpy ratio.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "src/protocol/messages.hpp"

namespace {

using namespace quarvel::protocol;
using Clock = std::chrono::steady_clock;

// 32 players and 1,000 objects that all move, some also scaled, frozen, grabbed or released.
ServerMessage busy_state_delta() {
  ServerMessage::StateDelta delta{123456};
  for (std::uint64_t i = 0; i < 32; ++i) {
    const float f = static_cast<float>(i);
    delta.players.push_back({PlayerId{i + 1},
                             {f, 1.8f, -f},
                             {0.5f, 0, 0.25f},
                             f * 0.1f,
                             -0.2f,
                             i % 3 != 0,
                             i % 5 == 0,
                             false,
                             static_cast<EquippedWeapon>(i % 4)});
  }
  for (std::uint32_t i = 0; i < 1000; ++i) {
    const float f = static_cast<float>(i);
    WorldObjectDelta object{WorldObjectId{i}, 0, Vec3{f, 0.5f * f, -f}, Quat{0, 0.38f, 0, 0.92f}};
    if (i % 4 == 0) object.scale = 1.5f;
    if (i % 8 == 0) object.frozen = i % 16 == 0;
    if (i % 10 == 0) object.held_by = i % 20 == 0 ? std::optional(PlayerId{3}) : std::nullopt;
    delta.world_objects.push_back(object);
  }
  return {std::move(delta)};
}

// Operations per second of `op` over about `budget`.
template <class Op>
double rate(Op op, std::chrono::milliseconds budget) {
  std::uint64_t count = 0;
  const auto start = Clock::now();
  auto now = start;
  while (now - start < budget) {
    for (int i = 0; i < 64; ++i) op();
    count += 64;
    now = Clock::now();
  }
  return static_cast<double>(count) / std::chrono::duration<double>(now - start).count();
}

// Best rates of `first` and `second` over rounds that alternate between them, so that a busy
// machine slows both alike.
template <class First, class Second>
std::pair<double, double> best_rates(First first, Second second) {
  constexpr std::chrono::milliseconds kRound(150);
  double best_first = 0, best_second = 0;
  for (int round = 0; round < 5; ++round) {
    best_first = std::max(best_first, rate(first, kRound));
    best_second = std::max(best_second, rate(second, kRound));
  }
  return {best_first, best_second};
}

}  // namespace

int main() {
  const std::vector<std::uint8_t> delta = serialize_message(busy_state_delta()).value();
  const double delta_size = static_cast<double>(delta.size());

  std::vector<std::uint8_t> copy(delta.size());
  // The client decodes every update into one message that keeps its storage.
  ServerMessage received;
  const auto [decode, copying] = best_rates(
      [&] {
        if (!decode_server_message(delta, received)) std::abort();
        benchmark::DoNotOptimize(received);
      },
      [&] {
        benchmark::DoNotOptimize(copy.data());
        std::memcpy(copy.data(), delta.data(), delta.size());
        benchmark::ClobberMemory();
      });

  const ClientMessage update{ClientMessage::PlayerStateUpdate{{PlayerId{7},
                                                               {1, 2, 3},
                                                               {0.5f, 0, -1},
                                                               1.2f,
                                                               -0.3f,
                                                               true,
                                                               false,
                                                               false,
                                                               EquippedWeapon::Physgun}}};
  const double encode = rate(
      [&] {
        auto bytes = serialize_message(update);
        benchmark::DoNotOptimize(bytes);
      },
      std::chrono::milliseconds(500));
  const double update_size = static_cast<double>(serialize_message(update)->size());

  fmt::print("StateDelta (32 players, 1000 object deltas, {} bytes)\n", delta.size());
  fmt::print("  decode: {:.0f} messages/s, {:.2f} GB/s\n", decode, decode * delta_size / 1e9);
  fmt::print("  memcpy: {:.0f} copies/s, {:.2f} GB/s\n", copying, copying * delta_size / 1e9);
  fmt::print("PlayerStateUpdate ({} bytes)\n", update_size);
  fmt::print("  encode: {:.0f} messages/s, {:.2f} GB/s\n", encode, encode * update_size / 1e9);
  fmt::print("decode/memcpy ratio {:.3f} (target at least 0.25)\n", decode / copying);
  return 0;
}
