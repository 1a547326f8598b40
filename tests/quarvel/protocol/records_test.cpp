// Record layouts with something to get wrong: the masked object delta, nested colliders,
// optional tails, and the enumerations' index limits.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "src/protocol/messages.hpp"
#include "src/protocol/record_codecs.hpp"
#include "src/protocol/wire_codec.hpp"
#include "tests/quarvel/protocol/wire_bytes.hpp"

namespace quarvel::protocol {
namespace {

using test::WireBytes;
using Bytes = std::vector<std::uint8_t>;

TEST(WorldObjectDelta, FlagsSelectThePartsThatFollow) {
  using HeldBy = std::optional<std::optional<PlayerId>>;
  // Flag bits announce the parts in this order: 0x01 position, 0x02 rotation, 0x04 scale, 0x08
  // frozen, 0x10 holder. So 0x05 means three floats of position and one of scale. The outer
  // optional of HeldBy says whether the delta mentions the holder, the inner one whether there is
  // a holder; "released" is therefore bit 0x10 and tag 0. Bit 0x20 adds no bytes but stays in
  // flags.
  const struct {
    const char* name;
    Bytes bytes;
    WorldObjectDelta expected;
  } cases[] = {
      {"no bits", WireBytes{}.u32(7).u8(0), {WorldObjectId{7}, 0}},
      {"bit 5 carries nothing", WireBytes{}.u32(7).u8(0x20), {WorldObjectId{7}, 0x20}},
      {"released",
       WireBytes{}.u32(7).u8(0x10).u8(0),
       {WorldObjectId{7}, 0x10, {}, {}, {}, {}, HeldBy{std::optional<PlayerId>{}}}},
      {"position then scale",
       WireBytes{}.u32(7).u8(0x05).f32(1).f32(2).f32(3).f32(4),
       {WorldObjectId{7}, 0x05, Vec3{1, 2, 3}, {}, 4.0f}},
      {"rotation and frozen",
       WireBytes{}.u32(7).u8(0x0A).f32(0).f32(1).f32(0).f32(0).u8(1),
       {WorldObjectId{7}, 0x0A, {}, Quat{0, 1, 0, 0}, {}, true}},
      {"everything, held",
       WireBytes{}.u32(7).u8(0x1F).f32s(3, 1).f32s(4, 0.5f).f32(2).u8(0).u8(1).u64(9),
       {WorldObjectId{7}, 0x1F, Vec3{1, 1, 1}, Quat{0.5f, 0.5f, 0.5f, 0.5f}, 2.0f, false,
        HeldBy{PlayerId{9}}}},
  };
  for (const auto& c : cases) {
    Bytes padded = c.bytes;
    padded.push_back(0xEE);  // must not be read
    const auto decoded = decode_value<WorldObjectDelta>(padded);
    ASSERT_TRUE(decoded.has_value()) << c.name;
    EXPECT_EQ(*decoded, c.expected) << c.name;
    EXPECT_EQ(encode_value(c.expected).value(), c.bytes) << c.name;
  }
  // The fullest delta: 4 bytes of id, 1 of flags, 32 for eight floats, 1 for frozen, 1 holder tag
  // and 8 for the player id.
  EXPECT_EQ(WireBytes{}.u32(7).u8(0x1F).f32s(8).u8(0).u8(1).u64(9).bytes.size(), 47u);
  // Decoded over the previous case (fullest first), a delta keeps none of its parts.
  WorldObjectDelta reused;
  // Going from the fullest case to the emptiest, a part left over from the previous decode would
  // show up as a mismatch.
  for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
    ASSERT_TRUE(decode_value_into(c->bytes, reused).has_value()) << c->name;
    EXPECT_EQ(reused, c->expected) << c->name;
  }
}

// Long delta lists are read by a fast path that must agree with the checked reader, and must
// still name the first bad byte wherever it sits.
TEST(WorldObjectDelta, LongListsDecodeAndReportFaultsOnEveryPath) {
  std::vector<WorldObjectDelta> deltas;
  std::vector<std::size_t> offsets;  // where each delta starts in the encoded list
  // The list's u64 count comes before the first delta.
  std::size_t offset = 8;
  for (std::uint32_t i = 0; i < 100; ++i) {
    // Different divisors for the parts vary the combinations, and so the lengths, along the list.
    // Bit 0x40 announces no part and must survive the round trip.
    WorldObjectDelta delta{WorldObjectId{i}, static_cast<std::uint8_t>(i % 3 == 0 ? 0x40 : 0)};
    if (i % 2) delta.position = Vec3{1, 2, static_cast<float>(i)};
    if (i % 3) delta.rotation = Quat{0, 0, 1, 0};
    if (i % 5 == 0) delta.scale = 0.5f;
    if (i % 7 < 3) delta.frozen = i % 2 == 0;
    if (i % 4 == 1) delta.held_by = std::optional<PlayerId>{};
    if (i % 4 == 3) delta.held_by = PlayerId{i};
    const Bytes encoded = encode_value(delta).value();
    // Byte 4 follows the u32 id. Without this copy the comparison of the decoded list would fail,
    // because the encoder adds presence bits that the delta built here does not have.
    delta.flags = encoded[4];  // as decoded: with the presence bits
    deltas.push_back(delta);
    offsets.push_back(offset);
    offset += encoded.size();
  }
  // The end of the list, so that offsets[i + 1] exists for delta 99 as well.
  offsets.push_back(offset);
  const Bytes bytes = encode_value(deltas).value();
  ASSERT_EQ(bytes.size(), offset);
  EXPECT_EQ(decode_value<std::vector<WorldObjectDelta>>(bytes).value(), deltas);

  // Delta 15 is read by the fast path, delta 99 (the last) by the checked reader; both carry
  // a frozen byte and a holder.
  for (std::uint32_t i : {15u, 99u}) {
    const WorldObjectDelta& delta = deltas[i];
    // For frozen this tests presence, not the value: delta 15 has it set to false, which still
    // takes a byte.
    ASSERT_TRUE(delta.frozen && delta.held_by && *delta.held_by) << i;
    // The frozen byte lies after id and flags (5 bytes) and the parts before it. Delta 15 has a
    // position and a scale but no rotation, so it is 5 + 12 + 4 = 21 bytes in.
    const std::size_t frozen_at = offsets[i] + 5 + (delta.position ? 12 : 0) +
                                  (delta.rotation ? 16 : 0) + (delta.scale ? 4 : 0);
    // The holder is the last part, one tag byte and a u64, so its tag lies 9 bytes before the next
    // delta.
    const std::size_t tag_at = offsets[i + 1] - 9;
    for (auto [at, byte, kind] : {std::tuple{frozen_at, 2, DecodeErrorKind::InvalidBool},
                                  std::tuple{tag_at, 7, DecodeErrorKind::InvalidOptionTag}}) {
      // A fresh copy each time keeps a single bad byte per decode, so the reported fault must be
      // that one.
      Bytes broken = bytes;
      broken[at] = static_cast<std::uint8_t>(byte);
      const auto error = decode_value<std::vector<WorldObjectDelta>>(broken).error();
      EXPECT_EQ(error, (DecodeError{kind, static_cast<std::uint64_t>(byte)})) << i;
    }
  }
}

TEST(WorldObjectDelta, EncoderDerivesPresenceBitsFromTheParts) {
  // Stale presence bits must not announce parts that are not there, nor hide parts that are.
  WorldObjectDelta delta{WorldObjectId{1}, 0xE3, std::nullopt, std::nullopt, 1.5f};
  // 0xE3 claims position and rotation but not scale. The encoder keeps the upper bits 0xE0, drops
  // the 3 and sets 4 for the scale, which gives 0xE4.
  EXPECT_EQ(encode_value(delta).value(), WireBytes{}.u32(1).u8(0xE4).f32(1.5f).bytes);
}

// An empty result means that decoding succeeded. Since each instance has the same signature
// whatever T is, the table below can hold them as function pointers.
template <class T>
std::optional<DecodeError> decode_error(const Bytes& bytes) {
  const auto result = decode_value<T>(bytes);
  if (result) return std::nullopt;
  return result.error();
}

TEST(WireRecords, IndexPastTheLastVariantFailsTheWholeMessage) {
  const struct {
    const char* name;
    std::optional<DecodeError> (*decode)(const Bytes&);
    std::uint32_t count;
  } cases[] = {
      {"EquippedWeapon", &decode_error<EquippedWeapon>, 4},
      {"WorldObjectType", &decode_error<WorldObjectType>, 5},
      {"CigaretteAction", &decode_error<CigaretteAction>, 4},
      {"RunningEffect", &decode_error<RunningEffect>, 2},
      {"ColliderData", &decode_error<ColliderData>, 6},
      {"GeometryShape", &decode_error<GeometryShape>, 3},
      {"SurfaceMaterial", &decode_error<SurfaceMaterial>, 7},
      {"LightDef", &decode_error<LightDef>, 3},
  };
  for (const auto& c : cases) {
    Bytes last = WireBytes{}.u32(c.count - 1).bytes;
    last.resize(200, 0);  // room for any last variant's fields, all zero
    EXPECT_FALSE(c.decode(last).has_value()) << c.name << " last index decodes";
    // The floats supply plenty of bytes after the index, so a decoder that accepted it would not
    // be stopped by the end of input instead.
    const auto error = c.decode(WireBytes{}.u32(c.count).f32s(40));
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(*error, (DecodeError{DecodeErrorKind::VariantOutOfRange, c.count, c.count}))
        << c.name;
  }
  // Deep inside a message, the same index fails the message: weapon 4 of the first player.
  const Bytes delta = WireBytes{}.u32(4).u64(1).u64(1).u64(1).f32s(8).raw({1, 0, 0}).u32(4).u64(0);
  EXPECT_EQ(decode_server_message(delta).error().kind, DecodeErrorKind::VariantOutOfRange);
}

TEST(WireRecords, OptionalTailsAndAbsentNames) {
  AssetMetadata asset{AssetId{1}, "a", 2, 3, std::nullopt};
  EXPECT_EQ(encode_value(asset).value().back(), 0x00);
  asset.collider = ColliderData{ColliderData::Sphere{{1, 2, 3}, 4}};
  const Bytes with_sphere = encode_value(asset).value();
  // The last 21 bytes are the tag 1, the u32 index 5 for Sphere, and four floats: 1 + 4 + 16.
  EXPECT_EQ(Bytes(with_sphere.end() - 21, with_sphere.end()),
            WireBytes{}.u8(1).u32(5).f32(1).f32(2).f32(3).f32(4).bytes);

  const StaticGeometryDef piece{"p", {GeometryShape::Box{{1, 1, 1}}}};
  const Bytes piece_bytes = encode_value(piece).value();
  EXPECT_EQ(Bytes(piece_bytes.end() - 3, piece_bytes.end()), (Bytes{0, 0, 0}));

  const std::optional<PbrMaterialRef> pbr = PbrMaterialRef{std::nullopt, 2.0f};
  // Two optionals nest here: tag 1 for the reference itself, tag 0 for the absent name inside it,
  // then the float.
  EXPECT_EQ(encode_value(pbr).value(), WireBytes{}.u8(1).u8(0).f32(2.0f).bytes);

  const struct {
    GeometryShape shape;
    std::size_t size;
  } shapes[] = {{{GeometryShape::GroundPlane{}}, 8},
                {{GeometryShape::Box{}}, 16},
                {{GeometryShape::Cylinder{}}, 12}};
  for (const auto& s : shapes) EXPECT_EQ(encode_value(s.shape).value().size(), s.size);
  // This is the 51 of a PlayerStateUpdate less its 4-byte message index.
  EXPECT_EQ(encode_value(PlayerState{}).value().size(), 47u);
  EXPECT_EQ(encode_value(WorldObjectType{WorldObjectType::Poster{""}}).value().size(), 12u);
}

TEST(WireRecords, DuplicateTimingKeyKeepsTheLastValue) {
  // Index 30 is ServerMetrics, whose 27 floats precede the map. The count of 2 covers both "tick"
  // entries; a repeated key is no error, and the later value 2 replaces 1.
  const Bytes bytes = WireBytes{}.u32(30).f32s(27).u64(2).str("tick").u64(1).str("tick").u64(2);
  const auto decoded = decode_server_message(bytes);
  ASSERT_TRUE(decoded.has_value());
  const auto& timings =
      std::get<ServerMessage::ServerMetrics>(decoded->value).metrics.system_timings;
  EXPECT_EQ(timings, (std::map<std::string, std::uint64_t>{{"tick", 2}}));
}

// `depth` levels of Compound, each with one child, around a Sphere.
Bytes nested_compound(int depth) {
  WireBytes bytes;
  // Opens each level with the Compound index 3, six floats of bounds and a child count of 1.
  for (int level = 0; level < depth; ++level) bytes.u32(3).f32s(6).u64(1);
  bytes.u32(5).f32s(4);
  // A child's position and rotation follow its collider, so the placements pile up after the
  // innermost sphere, one for each level.
  for (int level = 0; level < depth; ++level) bytes.f32s(3).f32s(3, 0).f32(1);
  return bytes;
}

// The sphere is a level too, so kMaxColliderDepth - 1 compounds around it just reach the limit.
TEST(ColliderNesting, DepthIsCappedInBothDirections) {
  // The outermost collider counts as one level.
  const auto deepest = decode_value<ColliderData>(nested_compound(kMaxColliderDepth - 1));
  ASSERT_TRUE(deepest.has_value());
  EXPECT_EQ(encode_value(*deepest).value(), nested_compound(kMaxColliderDepth - 1));

  // First one level too many, then a depth at which a decoder that recursed without a cap could
  // exhaust the stack.
  for (int depth : {kMaxColliderDepth, 100000}) {
    const auto refused = decode_value<ColliderData>(nested_compound(depth));
    ASSERT_FALSE(refused.has_value()) << depth;
    EXPECT_EQ(refused.error().kind, DecodeErrorKind::NestingTooDeep) << depth;
  }
  // The encoder refuses what the peer would refuse.
  ColliderData too_deep = *deepest;
  // The old value is copied into the child before the assignment replaces it, so this puts one
  // more level round the deepest permitted collider.
  too_deep = ColliderData{ColliderData::Compound{{}, {{too_deep, {}, {}}}}};
  EXPECT_EQ(encode_value(too_deep).error().kind, EncodeErrorKind::NestingTooDeep);
}

TEST(ColliderNesting, EmptyListsDecode) {
  // An empty list is valid in the encoding; it is build_collider that replaces such a compound
  // with its fallback box.
  const Bytes empty_compound = WireBytes{}.u32(3).f32s(6).u64(0);
  EXPECT_EQ(decode_value<ColliderData>(empty_compound).value(),
            (ColliderData{ColliderData::Compound{}}));
  // Likewise a mesh of one vertex and no triangles decodes, although no surface can be built from
  // it.
  const Bytes mesh_without_triangles = WireBytes{}.u32(2).f32s(6).u64(1).f32s(3, 2).u64(0);
  const auto mesh = decode_value<ColliderData>(mesh_without_triangles);
  ASSERT_TRUE(mesh.has_value());
  EXPECT_EQ(std::get<ColliderData::TriMesh>(mesh->value).mesh.vertices.size(), 1u);
}

TEST(RunningEffectJoin, JoinOffsetNeverPrecedesTheStart) {
  // The result is the first time minus the second, held at 0 when the second is later: in unsigned
  // arithmetic 5000 - 7000 would wrap to a huge offset.
  EXPECT_EQ(join_offset_ms(7000, 5000), 2000u);
  EXPECT_EQ(join_offset_ms(5000, 5000), 0u);
  EXPECT_EQ(join_offset_ms(5000, 7000), 0u);
}

}  // namespace
}  // namespace quarvel::protocol
