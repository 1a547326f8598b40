#pragma once
// The texts that log lines print for protocol values: an id as `PlayerId(7)`, an enumeration
// by its variant name, with its fields in braces where it has any.

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "src/protocol/ids.hpp"
#include "src/protocol/player_records.hpp"
#include "src/protocol/vector_types.hpp"
#include "src/protocol/world_geometry_records.hpp"
#include "src/protocol/world_object_records.hpp"

namespace quarvel::protocol {

// A float in its shortest exact form, whole numbers with ".0": 10.0, 0.5, 1e+20.
std::string float_text(float value);
// "Vec3(1.0, 2.0, 3.0)" and "[1.0, 2.0, 3.0]".
std::string debug_text(const Vec3& v);
std::string list_text(const Vec3& v);
// "Quat(0.0, 0.0, 0.0, 1.0)": x, y, z, w as they travel.
std::string quat_text(const Quat& q);

std::string debug_text(PlayerId id);
std::string debug_text(WorldObjectId id);
std::string debug_text(AssetId id);
std::string debug_text(WeldId id);
std::string debug_text(RunningEffectId id);
std::string debug_text(EquippedWeapon weapon);
std::string debug_text(SurfaceMaterial material);
std::string debug_text(const WorldObjectType& type);
std::string debug_text(const CigaretteAction& action);
std::string debug_text(const LightDef& light);

// Lets fmt print any type above through its `debug_text`.
struct DebugTextFormatter : fmt::formatter<std::string_view> {
  template <class T, class Context>
  auto format(const T& value, Context& context) const {
    return fmt::formatter<std::string_view>::format(debug_text(value), context);
  }
};

}  // namespace quarvel::protocol

// clang-format off
template <> struct fmt::formatter<quarvel::protocol::PlayerId> : quarvel::protocol::DebugTextFormatter {};
template <> struct fmt::formatter<quarvel::protocol::WorldObjectId> : quarvel::protocol::DebugTextFormatter {};
template <> struct fmt::formatter<quarvel::protocol::AssetId> : quarvel::protocol::DebugTextFormatter {};
template <> struct fmt::formatter<quarvel::protocol::WeldId> : quarvel::protocol::DebugTextFormatter {};
template <> struct fmt::formatter<quarvel::protocol::RunningEffectId> : quarvel::protocol::DebugTextFormatter {};
template <> struct fmt::formatter<quarvel::protocol::EquippedWeapon> : quarvel::protocol::DebugTextFormatter {};
template <> struct fmt::formatter<quarvel::protocol::SurfaceMaterial> : quarvel::protocol::DebugTextFormatter {};
template <> struct fmt::formatter<quarvel::protocol::WorldObjectType> : quarvel::protocol::DebugTextFormatter {};
template <> struct fmt::formatter<quarvel::protocol::CigaretteAction> : quarvel::protocol::DebugTextFormatter {};
template <> struct fmt::formatter<quarvel::protocol::LightDef> : quarvel::protocol::DebugTextFormatter {};
// clang-format on
