/*
 * Builds the log texts of protocol values. The fmt formatters in the header call the `debug_text`
 * overloads, so a change to a text here shows in each log line that prints the type. Floats go
 * through `float_text`, enumerations through name tables, and variants through `std::visit` with
 * one lambda for each alternative.
 */
#include "src/protocol/debug_format.hpp"

#include <array>
#include <variant>

namespace quarvel::protocol {

namespace {

// Joins several lambdas into one callable that picks by argument type. Without the using
// declaration, call operators from different bases would be ambiguous.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Lets `Overloaded{...}` deduce its bases from the lambdas, whose types have no names to write.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::string number(float value) {
  return float_text(value);
}

std::string vec3(const Vec3& v) {
  return debug_text(v);
}

std::string rgb(const std::array<float, 3>& c) {
  return fmt::format("[{}, {}, {}]", number(c[0]), number(c[1]), number(c[2]));
}

}  // namespace

// Whole numbers keep a ".0", so a float never reads as an integer.
std::string float_text(float value) {
  std::string text = fmt::format("{}", value);
  // Looks for a point, an exponent, or letters of "inf" and "nan". So 10 becomes "10.0", while
  // 0.5, 1e+20 and nan stay as they are.
  if (text.find_first_of(".eEni") == std::string::npos) text += ".0";
  return text;
}

std::string debug_text(const Vec3& v) {
  return fmt::format("Vec3({}, {}, {})", number(v.x), number(v.y), number(v.z));
}

std::string quat_text(const Quat& q) {
  return fmt::format("Quat({}, {}, {}, {})", number(q.x), number(q.y), number(q.z), number(q.w));
}

std::string list_text(const Vec3& v) {
  return fmt::format("[{}, {}, {}]", number(v.x), number(v.y), number(v.z));
}

// The type name keeps ids of different kinds apart in a log: player 7 and object 7 share a number
// but not a text.
std::string debug_text(PlayerId id) {
  return fmt::format("PlayerId({})", id.value);
}
std::string debug_text(WorldObjectId id) {
  return fmt::format("WorldObjectId({})", id.value);
}
std::string debug_text(AssetId id) {
  return fmt::format("AssetId({})", id.value);
}
std::string debug_text(WeldId id) {
  return fmt::format("WeldId({})", id.value);
}
std::string debug_text(RunningEffectId id) {
  return fmt::format("RunningEffectId({})", id.value);
}

std::string debug_text(EquippedWeapon weapon) {
  // The enumeration's value is the index, so the names must stand in the order of its values.
  constexpr std::string_view kNames[] = {"Physgun", "Toolgun", "Camera", "Cigarette"};
  const auto index = static_cast<std::size_t>(weapon);
  // A value outside the table, such as 4, prints as "Unknown" instead of reading past the end.
  return std::string(index < std::size(kNames) ? kNames[index] : "Unknown");
}

std::string debug_text(SurfaceMaterial material) {
  // Also indexed by value: 2 gives "Wood", and 7 is the first index past the end.
  constexpr std::string_view kNames[] = {"Concrete", "Metal", "Wood",     "Tile",
                                         "Grass",    "Water", "Chainlink"};
  const auto index = static_cast<std::size_t>(material);
  return std::string(index < std::size(kNames) ? kNames[index] : "Unknown");
}

std::string debug_text(const WorldObjectType& type) {
  return std::visit(
      Overloaded{
          [](const WorldObjectType::Fritzbox&) { return std::string("Fritzbox"); },
          [](const WorldObjectType::DynamicBox&) { return std::string("DynamicBox"); },
          [](const WorldObjectType::FogMachine&) { return std::string("FogMachine"); },
          [](const WorldObjectType::Poster& p) {
            // Doubled braces print as single ones. `{:?}` quotes and escapes the url, so a quote
            // or line break inside it cannot split the log line.
            return fmt::format("Poster {{ url: {:?} }}", p.url);
          },
          [](const WorldObjectType::Custom& c) {
            // Prints the bare number, without the `AssetId(...)` that `debug_text` would add:
            // `Custom { asset_id: 7 }`.
            return fmt::format("Custom {{ asset_id: {} }}", c.asset_id.value);
          },
      },
      type.value);
}

std::string debug_text(const CigaretteAction& action) {
  return std::visit(
      Overloaded{
          [](const CigaretteAction::StartToking&) { return std::string("StartToking"); },
          [](const CigaretteAction::StartExhaling& e) {
            // A duration of 2 prints as `StartExhaling { toke_duration: 2.0 }`.
            return fmt::format("StartExhaling {{ toke_duration: {} }}", number(e.toke_duration));
          },
          [](const CigaretteAction::StopExhaling&) { return std::string("StopExhaling"); },
          [](const CigaretteAction::FlickAsh&) { return std::string("FlickAsh"); },
      },
      action.value);
}

std::string debug_text(const LightDef& light) {
  return std::visit(
      Overloaded{
          [](const LightDef::Point& p) {
            return fmt::format(
                "Point {{ name: {:?}, position: {}, color: {}, intensity: {}, radius: {}, "
                "range: {}, shadows_enabled: {} }}",
                p.name, vec3(p.position), rgb(p.color), number(p.intensity), number(p.radius),
                number(p.range), p.shadows_enabled);
          },
          [](const LightDef::Spot& s) {
            // Placeholders and arguments are matched by position alone, ten of each here, so a new
            // field must go in at the same place in both.
            return fmt::format(
                "Spot {{ name: {:?}, position: {}, rotation: {}, color: {}, intensity: {}, "
                "radius: {}, range: {}, inner_angle: {}, outer_angle: {}, shadows_enabled: {} }}",
                s.name, vec3(s.position), quat_text(s.rotation), rgb(s.color), number(s.intensity),
                number(s.radius), number(s.range), number(s.inner_angle), number(s.outer_angle),
                s.shadows_enabled);
          },
          [](const LightDef::Directional& d) {
            // This kind prints no position, radius or range, and gives its strength as illuminance
            // instead of intensity.
            return fmt::format(
                "Directional {{ name: {:?}, rotation: {}, color: {}, illuminance: {}, "
                "shadows_enabled: {} }}",
                d.name, quat_text(d.rotation), rgb(d.color), number(d.illuminance),
                d.shadows_enabled);
          },
      },
      light.value);
}

}  // namespace quarvel::protocol
