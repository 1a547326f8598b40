// The weapons' rules that need no game: the pick along the view, the tool gun's aim, undo
// list, poster rotation and info panel, the beam's placement, and the toasts' stacking.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/app/time.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/gameplay/physgun.hpp"
#include "src/bin/client/gameplay/physgun_beam.hpp"
#include "src/bin/client/gameplay/toasts.hpp"
#include "src/bin/client/gameplay/toolgun.hpp"
#include "src/bin/client/gameplay/toolgun_info.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "tests/support/harness/harness.hpp"

namespace {

namespace protocol = quarvel::protocol;
namespace weapons = client::gameplay::weapons;
using protocol::WorldObjectId;
using protocol::WorldObjectType;

const WorldObjectType kBox{WorldObjectType::DynamicBox{}};

// The world transform is given directly, so the picks can read an object without a frame running
// first to work it out from a parent or a local transform.
struct Objects {
  engine::World world;
  void add(std::uint32_t id, glm::vec3 at, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
    // The scale of 2 makes the matrix's axis columns twice unit length. A pick that read the
    // rotation from them without dividing the scale out would not match the rotation passed in.
    engine::Transform placed{at, rotation, glm::vec3(2.0f)};
    world.spawn(client::net::ServerWorldObject{}, WorldObjectId{id}, kBox,
                engine::GlobalTransform{placed.to_matrix()});
    world.flush();
  }
};

TEST(WeaponPick, CentresWithinSixTenthsOfTheViewRayTheNearestFirst) {
  const glm::vec3 eye{0, 0, 0}, ahead{0, 0, -1};
  // One set of objects goes through three functions: the tool gun's pick, its placing distance and
  // the physics gun's pick. An empty optional stands for a miss, and the distance then falls back
  // to 50, because a level view never meets the ground.
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, glm::vec3>> objects;
    std::optional<std::uint32_t> aimed;  // the tool gun's pick
    float aim;                           // the tool gun's placing distance
    std::optional<std::uint32_t> grabbed;
  };
  // The first two cases bracket the radius: 0.59 is picked and 0.6 is not, so the bound itself is
  // outside. In the first, the distance is 10, measured along the ray; the straight line to the
  // centre would be about 10.017.
  const std::vector<Case> cases = {
      {"0.59 off the ray", {{1, {0, 0.59f, -10}}}, 1, 10, 1},
      {"0.6 off the ray", {{1, {0, 0.6f, -10}}}, {}, 50, {}},
      {"two on the ray: the nearer", {{1, {0, 0, -8}}, {2, {0, 0, -3}}}, 2, 3, 2},
      {"behind the view", {{1, {0, 0, 4}}}, {}, 50, {}},
      {"beyond the tool gun's reach, not the physics gun's", {{1, {0, 0, -60}}}, {}, 50, 1},
      {"nothing", {}, {}, 50, {}},
  };
  for (const Case& c : cases) {
    Objects objects;
    for (const auto& [id, at] : c.objects) objects.add(id, at);
    const auto aimed = weapons::find_aimed_object(objects.world, eye, ahead);
    // Reducing both sides to an optional id lets one comparison catch a miss, an unwanted hit and
    // the wrong object, without reading an empty result.
    EXPECT_EQ(aimed ? std::optional(aimed->id.value) : std::nullopt, c.aimed) << c.name;
    EXPECT_FLOAT_EQ(weapons::aim_distance(objects.world, eye, ahead), c.aim) << c.name;
    const auto grabbed = client::gameplay::physgun::raycast_grab_target(objects.world, eye, ahead);
    EXPECT_EQ(grabbed ? std::optional(grabbed->id.value) : std::nullopt, c.grabbed) << c.name;
  }
}

TEST(WeaponPick, HandsOverThePlaceAndRotationWithoutTheScale) {
  Objects objects;
  const glm::quat turned = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3)));
  // The object sits 0.3 to the side of the ray, inside the 0.6 radius, and 6 ahead. The grab
  // distance below is therefore 6 along the ray, not the 6.007 or so to its centre.
  objects.add(7, {0.3f, 2, -6}, turned);
  const auto aimed = weapons::find_aimed_object(objects.world, {0, 2, 0}, {0, 0, -1});
  ASSERT_TRUE(aimed);
  EXPECT_LT(glm::distance(aimed->position, glm::vec3(0.3f, 2, -6)), 1e-5f);
  // A quaternion and its negative describe the same rotation, so the sign of the dot product is
  // dropped before it is compared with 1.
  EXPECT_GT(std::abs(glm::dot(aimed->rotation, turned)), 1.0f - 1e-6f);
  const auto grabbed =
      client::gameplay::physgun::raycast_grab_target(objects.world, {0, 2, 0}, {0, 0, -1});
  ASSERT_TRUE(grabbed);
  EXPECT_FLOAT_EQ(grabbed->distance, 6.0f);
  EXPECT_GT(std::abs(glm::dot(grabbed->rotation, turned)), 1.0f - 1e-6f);
}

TEST(ToolgunAim, MeetsTheGroundWhenLookingDownElseReachesFifty) {
  // With no objects in the world, only the ground and the reach can decide the distance.
  engine::World empty;
  const glm::vec3 eye{0, 2, 0};
  // Looking down at 45 degrees, the direction's y is about -0.707, so the ground 2 below the eye
  // is 2 / 0.707 = 2.83 along the ray. At a slope of only 0.02 the same division gives about 100,
  // which the reach cuts to 50.
  EXPECT_FLOAT_EQ(weapons::aim_distance(empty, eye, glm::normalize(glm::vec3(0, -1, -1))),
                  2.0f * std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(weapons::aim_distance(empty, eye, glm::vec3(0, -1, 0)), 2.0f);
  EXPECT_FLOAT_EQ(weapons::aim_distance(empty, eye, glm::normalize(glm::vec3(0, 1, -1))), 50.0f);
  // Barely down: the ground lies beyond the reach.
  EXPECT_FLOAT_EQ(weapons::aim_distance(empty, eye, glm::normalize(glm::vec3(0, -0.02f, -1))),
                  50.0f);
  // An object before the ground's point wins.
  Objects objects;
  // This centre is one down and one ahead of the eye, exactly on the ray at 1.41, so it comes
  // before the ground at 2.83.
  objects.add(1, {0, 1, -1});
  EXPECT_NEAR(weapons::aim_distance(objects.world, eye, glm::normalize(glm::vec3(0, -1, -1))),
              std::sqrt(2.0f), 1e-5f);
}

TEST(ToolgunUndo, KeepsTheNewestRemovalsUpToItsLimitAndAlwaysOne) {
  // Each pair is a limit and the number of entries left after three removals. A limit of 0 still
  // keeps one, and the last two limits keep three because no more were added.
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {
      {0, 1}, {1, 1}, {2, 2}, {5, 3}, {weapons::kUndoLimit + 7, 3}};
  for (const auto& [limit, kept] : cases) {
    weapons::RemoverUndoHistory history{.max_entries = limit};
    // The x values rise in the order of removal, so a 3 at the front shows that new entries go in
    // there and that trimming drops the oldest.
    for (float x : {1.0f, 2.0f, 3.0f}) weapons::remember_removal(history, {kBox, glm::vec3(x)});
    ASSERT_EQ(history.entries.size(), kept) << limit;
    EXPECT_EQ(history.entries.front().position, glm::vec3(3.0f)) << limit;
  }
  // The history's own limit is set above the number of removals, so only the shared limit can stop
  // it growing: five more than that limit are added, and the excess must go.
  weapons::RemoverUndoHistory history{.max_entries = weapons::kUndoLimit + 7};
  for (std::size_t i = 0; i < weapons::kUndoLimit + 5; ++i)
    weapons::remember_removal(history, {kBox, glm::vec3(0.0f)});
  EXPECT_EQ(history.entries.size(), weapons::kUndoLimit);
}

TEST(PosterRotation, FacesTheViewerUprightAndStaysFiniteLookingStraightUpOrDown) {
  struct Case {
    glm::vec3 forward, right;
  };
  // In each case right is level and perpendicular to forward; in the second, 1 * -0.3 + 0.3 * 1 =
  // 0. In the vertical cases forward is parallel to the world's up, so their cross product is zero
  // and gives no sideways axis; the right vector has to supply the heading.
  const std::vector<Case> cases = {
      {{0, 0, -1}, {1, 0, 0}},
      {glm::normalize(glm::vec3(1, -0.5f, 0.3f)), glm::normalize(glm::vec3(-0.3f, 0, 1))},
      {{0, -1, 0}, {1, 0, 0}},  // straight down
      {{0, 1, 0}, {0, 0, 1}},   // straight up
  };
  for (const Case& c : cases) {
    const glm::quat q = weapons::poster_rotation(c.forward, c.right);
    ASSERT_TRUE(std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) &&
                std::isfinite(q.z));
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
    // The poster's local -Z runs along the view, which leaves its +Z side pointing back at the
    // viewer.
    EXPECT_LT(glm::distance(q * glm::vec3(0, 0, -1), c.forward), 1e-5f);
    EXPECT_NEAR((q * glm::vec3(1, 0, 0)).y, 0.0f, 1e-5f);  // its sides stay level
    // The exact comparison works because the vertical directions are written as plain 1 and -1 and
    // never normalised. Only for them is the heading checked against right, since there is no
    // upright direction to test.
    if (std::abs(c.forward.y) == 1.0f) {
      EXPECT_LT(glm::distance(q * glm::vec3(1, 0, 0), c.right), 1e-5f);
    } else {
      EXPECT_GT((q * glm::vec3(0, 1, 0)).y, 0.0f);  // upright
    }
  }
}

TEST(ToolgunInfo, NamesTheModeAndWhatTheNextClickDoes) {
  // The address part is 17 bytes and the letters add 13, which makes 30, the longest URL shown
  // whole. One byte more and the text becomes three dots and the last 27 bytes, again 30 in all.
  const std::string url30 = "http://127.0.0.1/abcdefghijklm";
  ASSERT_EQ(url30.size(), 30u);
  const std::string url31 = url30 + "n";
  // 27 bytes before the end falls on the second byte of the "é".
  const std::string accented =
      "http://127.0.0.1/" + std::string("\xC3\xA9") + "0123456789abcdefghijklmnopq";
  struct Case {
    weapons::ToolgunMode mode;
    std::optional<WorldObjectType> selection;
    std::string url;
    bool weld_first;
    std::string text;
  };
  using M = weapons::ToolgunMode;
  const std::vector<Case> cases = {
      {M::Spawner, {}, "", false, "Toolgun: Spawner\nNo object selected"},
      {M::Spawner, kBox, "", false, "Toolgun: Spawner\nObject: Box"},
      {M::Spawner, WorldObjectType{WorldObjectType::Custom{protocol::AssetId{3}}}, "", false,
       "Toolgun: Spawner\nObject: Custom"},
      {M::Remover, {}, "", false, "Toolgun: Remover"},
      {M::Poster, {}, "", false, "Toolgun: Poster\nNo URL set (use Q menu)"},
      {M::Poster, {}, url30, false, "Toolgun: Poster\nURL: " + url30},
      {M::Poster, {}, url31, false, "Toolgun: Poster\nURL: ..." + url31.substr(4)},
      {M::Poster, {}, accented, false, "Toolgun: Poster\nURL: ...0123456789abcdefghijklmnopq"},
      {M::Weld,
       {},
       "",
       false,
       "Toolgun: Weld\nL-Click: Select objects\nR-Click: Remove welds\n(R: change mode)"},
      {M::Weld, {}, "", true, "Toolgun: Weld\nClick second object to weld\n(R: change mode)"},
  };
  // The same string serves every case and starts with text in it, so a writer that appended
  // instead of replacing would fail at once.
  std::string text = "left over";
  for (const Case& c : cases) {
    // A new state for each case keeps a selection, URL or first weld object from reaching the next
    // one.
    weapons::WeaponState state;
    state.toolgun_mode = c.mode;
    state.spawn_selection = c.selection;
    state.poster_url = c.url;
    if (c.weld_first) state.weld_first = WorldObjectId{4};
    weapons::write_toolgun_info_text(state, text);
    EXPECT_EQ(text, c.text);
  }
}

// The beam's mesh is a unit cylinder along Y: its end caps are at y = -0.5 and 0.5.
TEST(PhysgunBeam, RunsFromStartToEndAsAThinCylinder) {
  using client::gameplay::physgun::beam_transform;
  // The third case points straight down and the fourth straight up. Turning the Y axis onto its
  // exact opposite is the special one, because the cross product of the two directions is zero and
  // names no axis to turn about.
  const std::vector<std::pair<glm::vec3, glm::vec3>> cases = {
      {{0, 2, 0}, {0, 2, -5}}, {{1, 1, 1}, {4, 5, 1}},    {{0, 3, 0}, {0, 0, 0}},
      {{0, 0, 0}, {0, 7, 0}},  {{-2, 1, 3}, {2, -1, -3}},
  };
  for (const auto& [start, end] : cases) {
    const auto t = beam_transform(start, end);
    ASSERT_TRUE(t);
    const glm::mat4 m = t->to_matrix();
    // The two caps together fix the centre, direction and length. From (1, 1, 1) to (4, 5, 1) the
    // length is 5, so local y from -0.5 to 0.5 has to be stretched by 5 about the midpoint.
    EXPECT_LT(glm::distance(glm::vec3(m * glm::vec4(0, -0.5f, 0, 1)), start), 1e-4f);
    EXPECT_LT(glm::distance(glm::vec3(m * glm::vec4(0, 0.5f, 0, 1)), end), 1e-4f);
    // The rim lies 0.02 from the axis.
    const glm::vec3 rim = glm::vec3(m * glm::vec4(1, 0, 0, 1)) - (start + end) * 0.5f;
    EXPECT_NEAR(glm::length(rim), 0.02f, 1e-5f);
  }
  // Equal ends have no direction to normalise. The result is still a transform, unrotated and of
  // zero length, whereas an end that is not finite yields none.
  const auto zero = beam_transform({1, 2, 3}, {1, 2, 3});
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->rotation, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(zero->scale.y, 0.0f);
  EXPECT_FALSE(beam_transform({0, 0, 0}, {NAN, 1, 1}));
  EXPECT_FALSE(beam_transform({0, 0, 0}, {INFINITY, 1, 1}));
}

struct ToastApp : test::HeadlessApp {
  ToastApp() {
    add_systems(engine::Update, engine::system<weapons::update_toast_notifications>());
    // A first frame of zero length runs before any toast exists, so it adds nothing to the ages
    // the tests count.
    update_by(engine::Duration::zero());
  }
  // Runs frames of a quarter second until `seconds` have passed.
  void wait(double seconds) {
    // Adding 0.5 before the cast rounds to the nearest frame: 0.25 s gives 1 and 2 s gives 8.
    // Waits should be multiples of a quarter second, which floating point also holds exactly, so
    // the ages come out exact.
    for (int i = 0; i < static_cast<int>(seconds * 4 + 0.5); ++i)
      update_by(std::chrono::milliseconds(250));
  }
  void toast(const char* text) {
    const float now = static_cast<float>(world().resource<engine::Time>().elapsed_seconds());
    // The count taken before the spawn is the new toast's place in the stack: with two showing,
    // the third starts at 100 + 2 * 45 = 190. The spawn is only queued, so the flush is needed
    // before the next count or look.
    weapons::spawn_toast(world().commands(), {}, text, weapons::toast_count(world()), now);
    world().flush();
  }
  // Each toast's text, top and background alpha, from the top down.
  std::vector<std::tuple<std::string, float, float>> shown() {
    std::vector<std::tuple<std::string, float, float>> found;
    for (auto [entity, node, background] :
         world()
             .query<engine::Entity, const engine::ui::Node, const engine::ui::BackgroundColor,
                    engine::With<weapons::ToastNotification>>()) {
      // The text is on the toast's first child, while the position and background are on the toast
      // itself.
      const auto& children = world().get<engine::Children>(entity)->entities;
      found.emplace_back(world().get<engine::ui::Text>(children.at(0))->value, node.top.value,
                         background.color.a);
    }
    // Sorting by top makes the result independent of the query's order. Toasts with equal tops
    // come out in no fixed order, so their texts should not be compared then.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return std::get<1>(a) < std::get<1>(b); });
    return found;
  }
};

using Shown = std::vector<std::tuple<std::string, float, float>>;

TEST(Toasts, StackFromTheTopMoveUpWhenOneExpiresAndFadeInTheirLastHalfSecond) {
  ToastApp app;
  app.toast("first");
  app.wait(0.5);
  app.toast("second");
  app.wait(0.5);
  app.toast("third");
  EXPECT_EQ(app.shown(),
            (Shown{{"first", 100, 0.8f}, {"second", 145, 0.8f}, {"third", 190, 0.8f}}));

  // At 3 s the second toast is 2.5 s old with exactly half a second left, which is where the fade
  // begins, so its alpha is still the full 0.8.
  app.wait(2.0);  // the first one's 3 s are up
  EXPECT_EQ(app.shown(), (Shown{{"second", 100, 0.8f}, {"third", 145, 0.8f}}));
  app.wait(0.25);  // the second is 2.75 s old
  const Shown fading = app.shown();
  ASSERT_EQ(fading.size(), 2u);
  // With 0.25 s of the 0.5 s fade left, the alpha is 0.8 * 0.5 = 0.4.
  EXPECT_NEAR(std::get<2>(fading[0]), 0.4f, 1e-5f);
  EXPECT_EQ(std::get<2>(fading[1]), 0.8f);
}

TEST(Toasts, TwoShownInOneFrameStartTogetherAndAreStackedOnTheNextUpdate) {
  ToastApp app;
  // Both are given a count of 0, as two callers in one frame would be, because neither queued
  // toast is in the world yet when they count.
  weapons::spawn_toast(app.world().commands(), {}, "a", 0, 0.0f);
  weapons::spawn_toast(app.world().commands(), {}, "b", 0, 0.0f);
  app.world().flush();
  const Shown spawned = app.shown();
  ASSERT_EQ(spawned.size(), 2u);
  EXPECT_EQ(std::get<1>(spawned[0]), 100.0f);
  EXPECT_EQ(std::get<1>(spawned[1]), 100.0f);
  // One short frame is enough for the update to assign the places anew. Both toasts have the same
  // start time, so only the tops are checked and not which text comes first.
  app.update_by(std::chrono::milliseconds(16));
  const Shown stacked = app.shown();
  EXPECT_EQ(std::get<1>(stacked[0]), 100.0f);
  EXPECT_EQ(std::get<1>(stacked[1]), 145.0f);
}

}  // namespace
