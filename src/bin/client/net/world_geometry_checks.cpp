/*
 * Filters the server's static world in place before it is built. Both lists are first cut to their
 * limits, then the pieces and lights whose position or numbers can't be used are erased with a
 * rate-limited warning. Because the cut comes first, a refused entry has already taken up a place:
 * entries past the limit do not move up to replace it. The entries that stay keep their order.
 */
#include "src/bin/client/net/world_geometry_checks.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/net/refusals.hpp"

namespace client::net {
namespace {

namespace protocol = quarvel::protocol;
constexpr std::string_view kLog = "client::net::client";

// A length of a piece: above zero and within any world.
bool usable_size(float size) {
  return size > 0.0f && size <= kMaxServerCoordinate;  // false for NaN too
}

bool all_finite(std::initializer_list<float> numbers) {
  return std::ranges::all_of(numbers, [](float n) { return std::isfinite(n); });
}

// The size rules differ by shape: a ground plane may lie at zero or below, while the lengths of
// the solids must be above zero. The last branch takes every other alternative, so a new shape
// without a radius and a height will not compile until it gets its own branch.
bool usable_shape(const protocol::GeometryShape& shape) {
  return std::visit(
      [](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, protocol::GeometryShape::GroundPlane>) {
          return std::isfinite(s.height) && std::abs(s.height) <= kMaxServerCoordinate;
        } else if constexpr (std::is_same_v<S, protocol::GeometryShape::Box>) {
          return usable_size(s.half_extents.x) && usable_size(s.half_extents.y) &&
                 usable_size(s.half_extents.z);
        } else {
          return usable_size(s.radius) && usable_size(s.height);
        }
      },
      shape.value);
}

// Lights are tested for finite numbers, not for sensible ones: a zero or negative intensity or
// range passes. A directional light has no position to test.
bool usable_light(const protocol::LightDef& light) {
  return std::visit(
      [](const auto& l) {
        using L = std::decay_t<decltype(l)>;
        const bool color = all_finite({l.color[0], l.color[1], l.color[2]});
        if constexpr (std::is_same_v<L, protocol::LightDef::Directional>) {
          return color && std::isfinite(l.illuminance);
        } else if constexpr (std::is_same_v<L, protocol::LightDef::Point>) {
          return color && usable_position(l.position) &&
                 all_finite({l.intensity, l.radius, l.range});
        } else {
          return color && usable_position(l.position) &&
                 all_finite({l.intensity, l.radius, l.range, l.inner_angle, l.outer_angle});
        }
      },
      light.value);
}

std::string_view light_name(const protocol::LightDef& light) {
  return std::visit([](const auto& l) -> std::string_view { return l.name; }, light.value);
}

// Cuts `list` to `limit` entries, reporting what went.
template <class T>
void cap(ClientState& state, std::vector<T>& list, Counted kind, std::size_t limit) {
  if (list.size() <= limit) return;
  // Reported before the cut, while the old size is still known: 12 entries against a limit of 10
  // report 2.
  report_refused(state, kind, list.size() - limit, limit);
  // Drops the tail, so the entries the server listed first are the ones kept.
  list.resize(limit);
}

}  // namespace

void keep_usable_geometry(ClientState& state, protocol::WorldGeometryDef& world) {
  cap(state, world.geometry, Counted::WorldPieces, kMaxWorldPieces);
  cap(state, world.lights, Counted::WorldLights, kMaxWorldLights);
  std::erase_if(world.geometry, [](const protocol::StaticGeometryDef& piece) {
    // Returning false keeps the piece. The position and the size are tested separately, so a piece
    // placed near the limit may still reach past it.
    if (usable_position(piece.position) && usable_shape(piece.shape)) return false;
    engine::log::limited::warn(kLog,
                               "World piece \"{}\" refused: it lies outside any world or its "
                               "size is not above nothing and within one",
                               engine::log::excerpt(piece.name));
    return true;
  });
  std::erase_if(world.lights, [](const protocol::LightDef& light) {
    if (usable_light(light)) return false;
    engine::log::limited::warn(kLog,
                               "World light \"{}\" refused: it lies outside any world or one of "
                               "its numbers is not a number",
                               engine::log::excerpt(light_name(light)));
    return true;
  });
}

}  // namespace client::net
