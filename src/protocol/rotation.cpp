#include "src/protocol/rotation.hpp"

#include <cmath>

#include "engine/log/log.hpp"
#include "src/protocol/debug_format.hpp"

namespace quarvel::protocol {

std::optional<glm::quat> unit_rotation(const Quat& rotation) {
  // In double, where the squares of any finite float neither overflow nor vanish.
  const double x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
  const double square = x * x + y * y + z * z + w * w;
  if (!std::isfinite(square) || !(square > 0.0)) return std::nullopt;
  // What arrives is nearly always unit already, up to float rounding.
  if (std::abs(square - 1.0) < 1e-6)
    return glm::quat(rotation.w, rotation.x, rotation.y, rotation.z);
  const double length = std::sqrt(square);
  return glm::quat(static_cast<float>(w / length), static_cast<float>(x / length),
                   static_cast<float>(y / length), static_cast<float>(z / length));
}

glm::quat unit_rotation_or_identity(const Quat& rotation, std::string_view what) {
  if (auto unit = unit_rotation(rotation)) return *unit;
  engine::log::warn("quarvel::protocol", "{} has an unusable rotation {}; it is placed unrotated",
                    what, quat_text(rotation));
  return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace quarvel::protocol
