#pragma once
// The server's quaternions as rotations for transforms, which need unit length: any other
// length scales and skews what they turn, and a zero or non-finite one turns nothing (NaN
// directions and matrices further on).

#include <optional>
#include <string_view>

#include <glm/gtc/quaternion.hpp>

#include "src/protocol/vector_types.hpp"

namespace quarvel::protocol {

// `rotation` scaled to unit length; nothing when it is zero or not finite.
std::optional<glm::quat> unit_rotation(const Quat& rotation);

// The same for something that is placed all the same: an unusable rotation becomes none
// (identity), with a warning naming `what` ("World piece \"Wall\"").
glm::quat unit_rotation_or_identity(const Quat& rotation, std::string_view what);

}  // namespace quarvel::protocol
