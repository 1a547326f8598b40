/*
 * Builds the sample messages that the round-trip and channel tests run over. Small helpers make
 * the nested values, and the two list functions at the end place them into one message per
 * variant. The position in each list must equal the variant's wire index, because the round-trip
 * test compares the two. Most values are filled by position, so a change to the field order of a
 * message has to be followed here.
 */
#include "tests/quarvel/protocol/sample_messages.hpp"

namespace quarvel::protocol::samples {

namespace {

using SM = ServerMessage;
using CM = ClientMessage;

// The id is the parameter so that a snapshot can hold two players that differ. The three flags
// alternate true, false, true, so a decoder that swapped two neighbours would be noticed.
PlayerState player(std::uint64_t id) {
  return {PlayerId{id}, {1.5f, -2.0f, 3.25f},     {0.5f, 0.0f, -9.8f}, 1.25f, -0.5f, true, false,
          true,         EquippedWeapon::Cigarette};
}

// The holder is set here, while the first entry of the state delta sample has an empty one, so
// both forms of the field are encoded. The rotation is 90 degrees about Y, with w last.
WorldObjectState poster_object() {
  return {WorldObjectId{42},
          {WorldObjectType::Poster{"https://example.org/p.png"}},
          {4, 5, 6},
          {0, 0.7071f, 0, 0.7071f},
          2.5f,
          true,
          PlayerId{7}};
}

// A compound inside a compound, so that decoding has to recurse. The inner one holds a sphere and
// a capsule, the outer one adds a box. The capsule's numbers agree with each other: 0.2 is the
// half width of its bounds, and 0.8 + 0.2 gives their half height of 1.
ColliderData nested_collider() {
  ColliderData inner{ColliderData::Compound{
      {{-1, -1, -1}, {1, 1, 1}},
      {{{ColliderData::Sphere{{0, 1, 0}, 0.5f}}, {0, 0.5f, 0}, {0, 0, 0, 1}},
       {{ColliderData::Capsule{{{-0.2f, -1, -0.2f}, {0.2f, 1, 0.2f}}, 0.2f, 0.8f}},
        {1, 0, 0},
        {0, 0, 0.3827f, 0.9239f}}}}};
  return {ColliderData::Compound{
      {{-2, -2, -2}, {2, 2, 2}},
      {{inner, {0, 0, 1}, {0, 0, 0, 1}},
       {{ColliderData::Aabb{{{-1, 0, -1}, {1, 2, 1}}}}, {0, 0, 0}, {0, 0, 0, 1}}}}};
}

// Together with the nested compound, the hull and the triangle mesh bring in the collider kinds
// not used there. The last asset has no collider, which covers the empty optional. The first hash
// has its top bit set, so a decoder that narrowed it or read it as a smaller type would return
// another value.
std::vector<AssetMetadata> assets() {
  return {
      {AssetId{1}, "chair.glb", 12345, 0xDEADBEEFCAFEF00Dull, nested_collider()},
      {AssetId{2}, "hull.glb", 77, 1,
       ColliderData{
           ColliderData::ConvexHull{{{0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}}}},
      {AssetId{3}, "mesh.glb", 9, 2,
       ColliderData{ColliderData::TriMesh{{{0, 0, 0}, {1, 1, 0}},
                                          {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}}}}},
      {AssetId{4}, "sound.ogg", 3, 4, std::nullopt},
  };
}

// The three pieces differ in shape and in their trailing optionals: the ground has none, the crate
// has all, and the pillar has a material reference that itself lacks a name and keeps only its
// scale of 0.5. The three lights are one of each kind.
WorldGeometryDef world() {
  StaticGeometryDef ground{"ground",
                           {GeometryShape::GroundPlane{-0.5f}},
                           {0, 0, 0},
                           {0, 0, 0, 1},
                           SurfaceMaterial::Grass,
                           {0.2f, 0.6f, 0.1f},
                           0.9f,
                           0.0f,
                           std::nullopt,
                           std::nullopt,
                           std::nullopt};
  StaticGeometryDef crate{"crate",
                          {GeometryShape::Box{{1, 2, 3}}},
                          {5, 1, 5},
                          {0, 0.3827f, 0, 0.9239f},
                          SurfaceMaterial::Chainlink,
                          {1, 0.5f, 0.25f},
                          0.4f,
                          0.8f,
                          std::array<float, 4>{1, 0, 0, 2},
                          "wood.png",
                          PbrMaterialRef{"oak", 2.0f}};
  StaticGeometryDef pillar{"pillar",
                           {GeometryShape::Cylinder{0.5f, 4}},
                           {-3, 2, 0},
                           {0, 0, 0, 1},
                           SurfaceMaterial::Metal,
                           {0.5f, 0.5f, 0.5f},
                           0.3f,
                           1.0f,
                           std::nullopt,
                           std::nullopt,
                           PbrMaterialRef{std::nullopt, 0.5f}};
  return {
      {ground, crate, pillar},
      {{LightDef::Point{"bulb", {0, 3, 0}, {1, 0.9f, 0.8f}, 800, 0.1f, 20, true}},
       {LightDef::Spot{
           "spot", {1, 4, 1}, {0.5f, 0, 0, 0.866f}, {1, 1, 1}, 1200, 0.2f, 30, 0.3f, 0.6f, false}},
       {LightDef::Directional{"sun", {0.1f, 0.2f, 0.3f, 0.9274f}, {1, 1, 0.9f}, 10000, true}}},
      "sky.hdr"};
}

// Neighbouring counters mostly differ, so fields read in the wrong order show up as unequal. The
// list at the end has two entries, so that a count above one is decoded.
ServerPerformanceMetrics metrics() {
  return {1500,    4200,   800,     120,      90,
          60,      3,      140,     150,      2,
          900,     120.5f, 240.25f, 10240.0f, 20480.0f,
          3600.75, 216045, 60.0f,   59.5f,    {{"physics", 800}, {"scripting", 120}}};
}

}  // namespace

// Insert a new variant at its wire index, not at the end by habit, and raise the count of 36 in
// the round-trip test. The state delta holds one entry with two mask bits set and one with mask
// 0xFF and every value filled. The sound messages leave the optional before the end empty in one
// form and filled in the other. "Zoë" is three characters but four bytes in UTF-8, which tells
// byte lengths from character counts.
std::vector<ServerMessage> server_messages() {
  return {
      {SM::Welcome{PlayerId{7}, 123456, "0.9.1"}},
      {SM::PlayerJoined{PlayerId{8}, "Zoë", {0.1f, 0.2f, 0.3f}}},
      {SM::PlayerLeft{PlayerId{9}}},
      {SM::StateSnapshot{99, {player(7), player(8)}, {poster_object()}}},
      {SM::StateDelta{
          100,
          {player(7)},
          {{WorldObjectId{42}, kDeltaPosition | kDeltaHeldBy, Vec3{1, 2, 3}, std::nullopt,
            std::nullopt, std::nullopt, std::optional<PlayerId>{}},
           {WorldObjectId{43}, 0xFF, Vec3{4, 5, 6}, Quat{0, 1, 0, 0}, 2.0f, true, PlayerId{8}}}}},
      {SM::WorldObjectSpawned{poster_object()}},
      {SM::WorldObjectRemoved{WorldObjectId{42}}},
      {SM::ObjectGrabbed{WorldObjectId{42}, PlayerId{8}}},
      {SM::ObjectReleased{WorldObjectId{42}}},
      {SM::ObjectFrozen{WorldObjectId{42}, true}},
      {SM::AssetList{assets()}},
      {SM::WorldGeometry{world()}},
      {SM::AssetStart{AssetId{3}, 1 << 20}},
      {SM::AssetChunk{AssetId{3}, 4096, {0, 1, 2, 0xFE, 0xFF}}},
      {SM::AssetComplete{AssetId{3}}},
      {SM::ChatBroadcast{PlayerId{8}, "hello ✓"}},
      {SM::ScriptChat{"the round begins", PlayerId{7}}},
      {SM::Pong{1700000000123, 55}},
      {SM::ServerShutdown{"maintenance"}},
      {SM::PlayerFlag{PlayerId{8}, true}},
      {SM::PlayerValues{{{PlayerId{7}, 35}, {PlayerId{8}, 120}}}},
      {SM::ScriptPlaySound{"bell.ogg", {1, 2, 3}, 0.75f, PlayerId{7}}},
      {SM::ScriptPlaySoundAttached{"engine.ogg", WorldObjectId{42}, 0.5f, 25}},
      {SM::ScriptSpawnEffect{"sparks", {1, 1, 1}, 1.5f, std::array<float, 3>{1, 0.5f, 0}}},
      {SM::PlayerMounted{PlayerId{7}, WorldObjectId{42}, 2}},
      {SM::PlayerDismounted{PlayerId{7}, WorldObjectId{42}}},
      {SM::RunningEffects{
          {{RunningEffect::Sound{
               RunningEffectId{1}, "music.ogg", {0, 1, 0}, 0.8f, true, std::nullopt, 5000}},
           {RunningEffect::SoundAttached{RunningEffectId{2}, "alarm.ogg", WorldObjectId{42}, 0.6f,
                                         15, false, 3000, 6000}}},
          7000}},
      {SM::StopSound{RunningEffectId{2}}},
      {SM::StartSound{RunningEffectId{3}, "horn.ogg", {3, 2, 1}, 0.9f, false, 1500}},
      {SM::StartSoundAttached{RunningEffectId{4}, "hum.ogg", WorldObjectId{43}, 0.4f, 12, true,
                              std::nullopt}},
      {SM::ServerMetrics{metrics()}},
      {SM::WeldCreated{WeldId{5}, WorldObjectId{42}, WorldObjectId{43}}},
      {SM::WeldRemoved{WeldId{5}}},
      {SM::WeldsRemoved{WorldObjectId{42}, 3}},
      {SM::PlayerActionBroadcast{PlayerId{8}, {CigaretteAction::StartExhaling{2.5f}}}},
      {SM::PlayerAnimationStateSync{PlayerId{8}, {true, false, 1.75f}}},
  };
}

// The reserved variants keep their places, 1, 2 and 6, so that the indices of those behind them do
// not shift. 12345678901 does not fit in 32 bits, so a narrowed field would fail. Variants without
// fields are listed too, and their encoding must still yield their index.
std::vector<ClientMessage> client_messages() {
  return {
      {CM::JoinRequest{"Player One"}},
      {CM::Reserved1{}},
      {CM::Reserved2{1, 2, 3, 4, true, false, 99}},
      {CM::PlayerStateUpdate{player(7)}},
      {CM::CigaretteActionRequest{{CigaretteAction::StartExhaling{1.25f}}}},
      {CM::ChatSend{"gg ünd tschüss"}},
      {CM::Reserved6{12345678901ull}},
      {CM::PhysgunGrab{WorldObjectId{42}, 3.5f}},
      {CM::PhysgunRelease{}},
      {CM::PhysgunUpdate{{1, 2, 3}, {0, 0, 0.7071f, 0.7071f}}},
      {CM::PhysgunFreeze{}},
      {CM::AssetRequest{AssetId{3}}},
      {CM::SpawnObject{{WorldObjectType::Custom{AssetId{3}}}, {1, 0, 1}, {0, 1, 0, 0}}},
      {CM::FocusState{true}},
      {CM::Interact{WorldObjectId{42}}},
      {CM::RemoveObject{WorldObjectId{43}}},
      {CM::WeldObjects{WorldObjectId{42}, WorldObjectId{43}}},
      {CM::RemoveWelds{WorldObjectId{42}}},
  };
}

}  // namespace quarvel::protocol::samples
