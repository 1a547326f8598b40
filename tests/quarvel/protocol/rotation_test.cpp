/*
 * Checks `unit_rotation` against a table of rotations. Each row pairs the input with the
 * quaternion expected at unit length, or with an empty optional where the input has no direction
 * to keep.
 */
#include "src/protocol/rotation.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "src/protocol/debug_format.hpp"

namespace {

using quarvel::protocol::Quat;
using quarvel::protocol::unit_rotation;

TEST(UnitRotation, ScalesToUnitLengthAndRefusesZeroAndNonFinite) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    Quat from;
    // `Quat` lists w last and the glm constructor takes it first, so the same rotation reads
    // differently in the two columns.
    std::optional<glm::quat> unit;  // w, x, y, z
  };
  // {0, 0, 0, 2} has length 2 and becomes w = 1; -0.5 becomes -1, so the sign survives scaling.
  const Case cases[] = {
      {{0, 0, 0, 1}, glm::quat(1, 0, 0, 0)},
      {{0, 0.38268343f, 0, 0.92387953f}, glm::quat(0.92387953f, 0, 0.38268343f, 0)},
      {{0, 0, 0, 2}, glm::quat(1, 0, 0, 0)},
      {{0, 0.76536686f, 0, 1.84775906f}, glm::quat(0.92387953f, 0, 0.38268343f, 0)},
      {{0, 0, 0, -0.5f}, glm::quat(-1, 0, 0, 0)},
      // Squared in float these would overflow to infinity and vanish to zero.
      {{3e38f, 0, 0, 3e38f}, glm::quat(0.70710678f, 0.70710678f, 0, 0)},
      {{1e-30f, 0, 0, 0}, glm::quat(0, 1, 0, 0)},
      {{0, 0, 0, 0}, std::nullopt},
      {{0, 0, 0, kNan}, std::nullopt},
      {{kNan, kNan, kNan, kNan}, std::nullopt},
      {{0, kInf, 0, 1}, std::nullopt},
      {{0, 0, -kInf, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(quarvel::protocol::quat_text(c.from));
    const std::optional<glm::quat> unit = unit_rotation(c.from);
    ASSERT_EQ(unit.has_value(), c.unit.has_value());
    // Refused rows end here, since both optionals are empty and must not be dereferenced.
    if (!unit) continue;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((*unit)[i], (*c.unit)[i], 1e-6f) << "component " << i;
  }
}

}  // namespace
