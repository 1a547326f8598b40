#pragma once
// Vectors and rotations on the wire are plain float records (no math library), laid out
// exactly as they travel: Vec3 is x, y, z; Quat is x, y, z, w.

#include <tuple>

#include "src/protocol/record_fields.hpp"

namespace quarvel::protocol {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const Quat&) const = default;
};

template <RecordOf<Vec3> S>
auto fields(S& s) {
  return std::tie(s.x, s.y, s.z);
}
template <RecordOf<Quat> S>
auto fields(S& s) {
  return std::tie(s.x, s.y, s.z, s.w);
}

}  // namespace quarvel::protocol
