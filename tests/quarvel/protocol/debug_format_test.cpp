// The texts that log lines print for protocol values.

#include <gtest/gtest.h>

#include "src/protocol/debug_format.hpp"

namespace quarvel::protocol {
namespace {

TEST(ProtocolDebugText, IdsAndEnumerations) {
  EXPECT_EQ(fmt::format("{}", PlayerId{7}), "PlayerId(7)");
  EXPECT_EQ(fmt::format("{}", WorldObjectId{42}), "WorldObjectId(42)");
  EXPECT_EQ(fmt::format("{}", AssetId{3}), "AssetId(3)");
  EXPECT_EQ(fmt::format("{}", RunningEffectId{9}), "RunningEffectId(9)");
  EXPECT_EQ(fmt::format("{}", SurfaceMaterial::Chainlink), "Chainlink");
  // A variant without fields prints as its bare name; one with fields adds them in braces, with
  // text in quotes.
  EXPECT_EQ(fmt::format("{}", WorldObjectType{WorldObjectType::FogMachine{}}), "FogMachine");
  EXPECT_EQ(fmt::format("{}", WorldObjectType{WorldObjectType::Poster{"http://x/a.png"}}),
            R"(Poster { url: "http://x/a.png" })");
  // Inside a variant the id is a plain 5, not the AssetId(5) that formatting the id itself would
  // give.
  EXPECT_EQ(fmt::format("{}", WorldObjectType{WorldObjectType::Custom{AssetId{5}}}),
            "Custom { asset_id: 5 }");
  EXPECT_EQ(fmt::format("{}", CigaretteAction{CigaretteAction::StartExhaling{1.5f}}),
            "StartExhaling { toke_duration: 1.5 }");
  EXPECT_EQ(fmt::format("{}", CigaretteAction{CigaretteAction::FlickAsh{}}), "FlickAsh");
}

TEST(ProtocolDebugText, LightNamesEveryFieldInOrder) {
  // 0.1f must come out as 0.1, not as the longer digits of its value widened to double, while
  // whole numbers such as 800 keep a trailing .0. The position is labelled Vec3, the colour is a
  // bare list.
  const LightDef light{LightDef::Point{"bulb", {0, 3, 0}, {1, 0.5f, 0}, 800, 0.1f, 20, true}};
  EXPECT_EQ(fmt::format("{}", light),
            R"(Point { name: "bulb", position: Vec3(0.0, 3.0, 0.0), color: [1.0, 0.5, 0.0], )"
            "intensity: 800.0, radius: 0.1, range: 20.0, shadows_enabled: true }");
}

}  // namespace
}  // namespace quarvel::protocol
