/*
 * Checks how a source name and a relative path become a file path, and which paths yield none. No
 * file is touched, so the roots need not exist.
 */
#include <gtest/gtest.h>

#include "engine/assets/asset_sources.hpp"

namespace {

TEST(AssetSources, ResolvesBelowTheNamedRootAndRefusesEscapes) {
  engine::assets::AssetSources sources;
  sources.add("cache", "/home/ada/.cache/quarvel/assets");
  sources.add("", "/opt/quarvel/assets");
  // A "." stays in the result as written. "a/../../secret" goes one level down and two up, so it
  // ends above the root and is refused.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"cache://sound/common/wpn_select.ogg",
       "/home/ada/.cache/quarvel/assets/sound/common/wpn_select.ogg"},
      {"models/box.glb", "/opt/quarvel/assets/models/box.glb"},
      {"cache://a/./b.png", "/home/ada/.cache/quarvel/assets/a/./b.png"},
      {"cache://../secret", std::nullopt},
      {"cache://a/../../secret", std::nullopt},
      {"cache:///etc/passwd", std::nullopt},
      {"cache://", std::nullopt},
      {"web://x.png", std::nullopt},
  };
  for (const auto& [path, expected] : cases) {
    auto resolved = sources.resolve(path);
    if (expected) {
      ASSERT_TRUE(resolved) << path;
      EXPECT_EQ(resolved->string(), *expected) << path;
    } else {
      EXPECT_FALSE(resolved) << path;
    }
  }
}

}  // namespace
