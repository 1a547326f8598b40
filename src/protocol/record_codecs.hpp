#pragma once
// The two records whose layout the generic codec cannot express: the masked world-object
// delta, and the collider that nests and must stop nesting somewhere.

#include <cstdint>
#include <optional>

#include "src/protocol/asset_records.hpp"
#include "src/protocol/wire_codec.hpp"
#include "src/protocol/world_object_records.hpp"

namespace quarvel::protocol {

// id, flags, then only the parts whose bits are set, in bit order.
template <>
struct Codec<WorldObjectDelta> {
  static constexpr std::size_t kMinWireSize = 5;

  template <class Sink>
  static void encode(Sink& sink, const WorldObjectDelta& delta) {
    constexpr std::uint8_t kPartBits =
        kDeltaPosition | kDeltaRotation | kDeltaScale | kDeltaFrozen | kDeltaHeldBy;
    std::uint8_t flags = delta.flags & ~kPartBits;
    if (delta.position) flags |= kDeltaPosition;
    if (delta.rotation) flags |= kDeltaRotation;
    if (delta.scale) flags |= kDeltaScale;
    if (delta.frozen) flags |= kDeltaFrozen;
    if (delta.held_by) flags |= kDeltaHeldBy;
    Codec<WorldObjectId>::encode(sink, delta.id);
    sink.put(&flags, 1);
    if (delta.position) Codec<Vec3>::encode(sink, *delta.position);
    if (delta.rotation) Codec<Quat>::encode(sink, *delta.rotation);
    if (delta.scale) Codec<float>::encode(sink, *delta.scale);
    if (delta.frozen) Codec<bool>::encode(sink, *delta.frozen);
    if (delta.held_by) Codec<std::optional<PlayerId>>::encode(sink, *delta.held_by);
  }

  static void decode(WireReader& reader, WorldObjectDelta& delta) {
    Codec<WorldObjectId>::decode(reader, delta.id);
    delta.flags = reader.number<std::uint8_t>();
    const std::uint8_t flags = delta.flags;
    if (flags & kDeltaPosition) Codec<Vec3>::decode(reader, delta.position.emplace());
    if (flags & kDeltaRotation) Codec<Quat>::decode(reader, delta.rotation.emplace());
    if (flags & kDeltaScale) Codec<float>::decode(reader, delta.scale.emplace());
    if (flags & kDeltaFrozen) Codec<bool>::decode(reader, delta.frozen.emplace());
    if (flags & kDeltaHeldBy)
      Codec<std::optional<PlayerId>>::decode(reader, delta.held_by.emplace());
  }
};

// Each level of nesting counts; past `kMaxColliderDepth` the whole value is refused, so
// neither side recurses as deep as a hostile peer would like.
template <>
struct Codec<ColliderData> {
  using Variant = decltype(ColliderData::value);
  static constexpr std::size_t kMinWireSize = Codec<Variant>::kMinWireSize;

  template <class Sink>
  static void encode(Sink& sink, const ColliderData& collider) {
    if (sink.enter_nested(kMaxColliderDepth)) Codec<Variant>::encode(sink, collider.value);
    sink.leave_nested();
  }
  static void decode(WireReader& reader, ColliderData& collider) {
    if (reader.enter_nested(kMaxColliderDepth)) Codec<Variant>::decode(reader, collider.value);
    reader.leave_nested();
  }
};

}  // namespace quarvel::protocol
