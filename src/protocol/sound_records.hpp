#pragma once
// A sound effect that the server is playing, as listed for players who join while it runs.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "src/protocol/ids.hpp"
#include "src/protocol/record_fields.hpp"
#include "src/protocol/vector_types.hpp"

namespace quarvel::protocol {

// `started_at_ms` is the server clock at the start; with the list's `server_time_ms` a joining
// client knows how far into the sound to begin.
struct RunningEffect {
  // The first variant has no member initializers: the compiler would otherwise not see it as
  // default-constructible inside the still incomplete enclosing type. Initialise with `{}`.
  struct Sound {
    RunningEffectId id;
    std::string sound;
    Vec3 position;
    float volume;
    bool looping;
    std::optional<std::uint64_t> duration_ms;
    std::uint64_t started_at_ms;
    bool operator==(const Sound&) const = default;
  };
  struct SoundAttached {
    RunningEffectId id;
    std::string sound;
    WorldObjectId object_id;  // the object the sound follows
    float volume = 1;
    float range = 0;
    bool looping = false;
    std::optional<std::uint64_t> duration_ms;
    std::uint64_t started_at_ms = 0;
    bool operator==(const SoundAttached&) const = default;
  };
  std::variant<Sound, SoundAttached> value;
  bool operator==(const RunningEffect&) const = default;
};

// How far into a running sound a client joins: never before its beginning.
constexpr std::uint64_t join_offset_ms(std::uint64_t server_time_ms, std::uint64_t started_at_ms) {
  return server_time_ms > started_at_ms ? server_time_ms - started_at_ms : 0;
}

template <RecordOf<RunningEffect> S>
auto fields(S& s) {
  return std::tie(s.value);
}
template <RecordOf<RunningEffect::Sound> S>
auto fields(S& s) {
  return std::tie(s.id, s.sound, s.position, s.volume, s.looping, s.duration_ms, s.started_at_ms);
}
template <RecordOf<RunningEffect::SoundAttached> S>
auto fields(S& s) {
  return std::tie(s.id, s.sound, s.object_id, s.volume, s.range, s.looping, s.duration_ms,
                  s.started_at_ms);
}

}  // namespace quarvel::protocol
