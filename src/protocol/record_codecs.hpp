#pragma once
// The two records whose layout the generic codec cannot express: the masked world-object
// delta, and the collider that nests and must stop nesting somewhere.

#include <cstdint>
#include <cstring>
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

  // Parts whose bits are clear are cleared, so a delta decoded over another keeps none of it.
  static void decode(WireReader& reader, WorldObjectDelta& delta) {
    Codec<WorldObjectId>::decode(reader, delta.id);
    delta.flags = reader.number<std::uint8_t>();
    const std::uint8_t flags = delta.flags;
    decode_part<Vec3>(reader, flags & kDeltaPosition, delta.position);
    decode_part<Quat>(reader, flags & kDeltaRotation, delta.rotation);
    decode_part<float>(reader, flags & kDeltaScale, delta.scale);
    decode_part<bool>(reader, flags & kDeltaFrozen, delta.frozen);
    decode_part<std::optional<PlayerId>>(reader, flags & kDeltaHeldBy, delta.held_by);
  }
  template <class T>
  static void decode_part(WireReader& reader, bool present, std::optional<T>& part) {
    if (present)
      Codec<T>::decode(reader, part.emplace());
    else
      part.reset();
  }

  // The largest delta: every part, with a holder.
  static constexpr std::size_t kMaxWireSize = 5 + 12 + 16 + 4 + 1 + 1 + 8;

  // Reads one delta at `p`, which must have `kMaxWireSize` bytes behind it, and moves `p` past
  // it; false (with `p` unmoved) on a bool or tag byte that is not 0 or 1.
  static bool read_unchecked(const std::uint8_t*& p, WorldObjectDelta& delta) {
    const std::uint8_t flags = p[4];
    const std::uint8_t* q = p + 5;
    std::memcpy(&delta.id, p, sizeof delta.id);
    delta.flags = flags;
    if (flags & kDeltaPosition) {
      std::memcpy(&delta.position.emplace(), q, sizeof(Vec3));
      q += sizeof(Vec3);
    }
    if (flags & kDeltaRotation) {
      std::memcpy(&delta.rotation.emplace(), q, sizeof(Quat));
      q += sizeof(Quat);
    }
    if (flags & kDeltaScale) {
      std::memcpy(&delta.scale.emplace(), q, sizeof(float));
      q += sizeof(float);
    }
    if (flags & kDeltaFrozen) {
      if (*q > 1) return false;
      delta.frozen = *q++ == 1;
    }
    if (flags & kDeltaHeldBy) {
      const std::uint8_t tag = *q++;
      if (tag > 1) return false;
      auto& holder = delta.held_by.emplace();
      if (tag == 1) {
        std::memcpy(&holder.emplace().value, q, sizeof(std::uint64_t));
        q += sizeof(std::uint64_t);
      }
    }
    p = q;
    return true;
  }
};

// A state delta carries about a thousand object deltas whose sizes hang on their flags. While
// the largest delta still fits, they are read with a local cursor and no bounds checks; the
// last few, and any delta with a bad byte, go through the checked reader, which reports the
// first fault.
template <>
struct Codec<std::vector<WorldObjectDelta>> {
  using Delta = Codec<WorldObjectDelta>;
  static constexpr std::size_t kMinWireSize = 8;

  template <class Sink>
  static void encode(Sink& sink, const std::vector<WorldObjectDelta>& deltas) {
    const std::uint64_t count = deltas.size();
    sink.put(&count, sizeof count);
    for (const WorldObjectDelta& delta : deltas) Delta::encode(sink, delta);
  }

  static void decode(WireReader& reader, std::vector<WorldObjectDelta>& deltas) {
    const std::uint64_t count = reader.number<std::uint64_t>();
    deltas.clear();
    if (reader.failed()) return;
    deltas.reserve(reader.reservation(count, Delta::kMinWireSize, sizeof(WorldObjectDelta)));

    std::uint64_t done = 0;
    const std::size_t available = reader.remaining();
    if (available >= Delta::kMaxWireSize) {
      const std::uint8_t* const start = reader.position();
      const std::uint8_t* const last = start + (available - Delta::kMaxWireSize);
      const std::uint8_t* p = start;
      while (done < count && p <= last) {
        if (!Delta::read_unchecked(p, deltas.emplace_back())) {
          deltas.pop_back();
          break;
        }
        ++done;
      }
      reader.advance(static_cast<std::size_t>(p - start));
    }
    for (; done < count && !reader.failed(); ++done) Delta::decode(reader, deltas.emplace_back());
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
