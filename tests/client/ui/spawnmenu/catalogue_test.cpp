// The spawn catalogue: the built-in items, the entries made from the server's list, their names
// and colours, and the fingerprint that tells the list changed.

#include "src/bin/client/ui/spawnmenu/catalogue.hpp"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "src/protocol/debug_format.hpp"

namespace client::ui::spawnmenu {
namespace {

namespace protocol = quarvel::protocol;

// Calls the catalogue functions directly, with no running client. This helper builds an asset
// manager that holds nothing but ids and file names, which is what the catalogue and the
// fingerprint are given to work from. The tests then check the resulting items, names and colours,
// and that a changed file name shows even when ids and count stay the same.
systems::ClientAssetManager listing(
    std::initializer_list<std::pair<std::uint32_t, std::string>> files) {
  systems::ClientAssetManager manager;
  for (const auto& [id, file] : files)
    manager.asset_list[protocol::AssetId{id}] = systems::ListedAsset{.file_name = file};
  return manager;
}

TEST(SpawnCatalogue, BuiltInItemsComeFirstWithTheirColoursAndNoBorder) {
  const auto items = spawn_item_catalogue(listing({}));
  // The loop below indexes three items, so a wrong count has to stop the test here.
  ASSERT_EQ(items.size(), 3u);
  const struct {
    const char* name;
    const char* type;
    engine::ui::Color color;
  } expected[] = {
      {"Box", "DynamicBox", engine::ui::Color::srgb(0.6f, 0.4f, 0.2f)},
      {"Fritzbox", "Fritzbox", engine::ui::Color::srgb(0.8f, 0.2f, 0.2f)},
      {"Fog Machine", "FogMachine", engine::ui::Color::srgb(0.7f, 0.7f, 0.9f)},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i].name, expected[i].name);
    EXPECT_EQ(protocol::debug_text(items[i].object_type), expected[i].type);
    EXPECT_EQ(items[i].color, expected[i].color);
    EXPECT_FALSE(items[i].is_streamed);
    EXPECT_EQ(items[i].category, SpawnCategory::Props);
  }
}

TEST(SpawnCatalogue, DisplayNamesFromFileNames) {
  // Extensions are stripped first, then the rest is split at underscores, hyphens and white space,
  // and each word gets a capital. The extension match is case-sensitive, so "model.GLB" keeps its
  // ending, while a repeated ".glb" goes entirely.
  const struct {
    const char* file;
    const char* name;
  } cases[] = {
      {"old_wooden-chair.glb", "Old Wooden Chair"},
      {"model.glb.glb", "Model"},
      {"model.GLB", "Model.GLB"},
      {"a__b", "A B"},
      {"scene.gltf.glb", "Scene"},            // .glb first, then .gltf
      {"  spaced\tout  .glb", "Spaced Out"},  // white space of any kind splits
      {"straße.glb", "Straße"},
      {"ßig.glb", "SSig"},  // one character may upper-case to two
      {"éclair", "Éclair"},
      {"mIxEd_CASE", "MIxEd CASE"},  // only first letters change
      {".glb", ""},
      {"evil\u202Egnp.glb", "Evilgnp"},  // no reordering characters

  };
  for (const auto& c : cases) EXPECT_EQ(spawn_item_display_name(c.file), c.name) << c.file;
  // The byte limit includes the capital: one "A" and kMaxItemNameBytes - 1 small letters remain of
  // the 500.
  EXPECT_EQ(spawn_item_display_name(fmt::format("{}.glb", std::string(500, 'a'))),
            fmt::format("A{}", std::string(kMaxItemNameBytes - 1, 'a')));
}

TEST(SpawnCatalogue, ServerAssetsFollowInListOrderExceptTheBuiltInRouter) {
  // Id 7 is left out although its name is in capitals, while "fritzbox_v2" merely begins alike and
  // stays: 3 built-in items + 2 = 5.
  const auto manager = listing({{7, "FRITZBOX.GLB"}, {8, "fritzbox_v2.glb"}, {9, "lamp.glb"}});
  const auto items = spawn_item_catalogue(manager);
  std::vector<std::string> names;
  // Walking the list itself gives the expected order, so the test need not assume how the
  // container sorts its ids.
  for (const auto& [id, listed] : manager.asset_list)
    if (id.value != 7) names.push_back(spawn_item_display_name(listed.file_name));
  ASSERT_EQ(items.size(), 5u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(items[3 + i].name, names[i]);
    EXPECT_TRUE(items[3 + i].is_streamed);
    // A result of 0 from rfind with position 0 means the text starts with this prefix; the id that
    // follows is not compared.
    EXPECT_EQ(protocol::debug_text(items[3 + i].object_type).rfind("Custom { asset_id: ", 0), 0u);
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "Fritzbox V2"), names.end());
}

TEST(SpawnCatalogue, StreamedColourHueFollowsTheIdByTheGoldenRatio) {
  // id 1: hue 0.618034 x 360 = 222.49 degrees; HSL (222.49, 0.5, 0.55) is sRGB (0.325, 0.456,
  // 0.775). id 0: hue 0, sRGB (0.775, 0.325, 0.325).
  const auto srgb = [](float r, float g, float b) { return engine::ui::Color::srgb(r, g, b); };
  const struct {
    std::uint32_t id;
    engine::ui::Color color;
  } cases[] = {{1, srgb(0.325f, 0.4563f, 0.775f)}, {0, srgb(0.775f, 0.325f, 0.325f)}};
  for (const auto& c : cases) {
    const engine::ui::Color color = streamed_item_color(protocol::AssetId{c.id});
    // The expected channels are rounded to three or four decimals, hence the tolerance. For id 0
    // they are 0.55 + 0.225 = 0.775 and 0.55 - 0.225 = 0.325.
    EXPECT_NEAR(color.r, c.color.r, 1e-3f) << c.id;
    EXPECT_NEAR(color.g, c.color.g, 1e-3f) << c.id;
    EXPECT_NEAR(color.b, c.color.b, 1e-3f) << c.id;
    EXPECT_EQ(color.a, 1.0f);
  }
}

TEST(SpawnCatalogue, TheFingerprintAndTheLooksFollowTheFilesNotOnlyTheCount) {
  const auto before = listing({{1, "chair.glb"}, {2, "table.glb"}});
  const auto renamed = listing({{1, "lamp.glb"}, {2, "table.glb"}});
  // The second list is built separately, so equality has to come from the contents and not from
  // the object.
  EXPECT_EQ(asset_list_fingerprint(before),
            asset_list_fingerprint(listing({{1, "chair.glb"}, {2, "table.glb"}})));
  EXPECT_NE(asset_list_fingerprint(before), asset_list_fingerprint(renamed));
  const protocol::WorldObjectType one{protocol::WorldObjectType::Custom{protocol::AssetId{1}}};
  // The type and id are the same on both sides, so the file name alone must change the look.
  EXPECT_NE(item_look(one, "chair.glb"), item_look(one, "lamp.glb"));
  EXPECT_NE(item_look({protocol::WorldObjectType::DynamicBox{}}),
            item_look({protocol::WorldObjectType::Fritzbox{}}));
}

}  // namespace
}  // namespace client::ui::spawnmenu
