/*
 * Turns the client's player maps and the Tab key into rows of UI nodes. The input handler sets a
 * visible flag in ScoreboardState that the visibility and content updates read, so running it
 * first lets them act on the same frame's key. The content update hashes what the rows depend on
 * and rebuilds them only when the hash differs from the stored one. A dot whose image is not ready
 * gets a marker, which the icon pass polls until the image arrives. The UI has to be spawned
 * beforehand, because the updates find its nodes by their marker components.
 */
#include "src/bin/client/ui/scoreboard/scoreboard.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "engine/app/time.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/rendering/svg_icons.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/player_names.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"
#include "src/network/client_resources.hpp"

namespace client::ui::scoreboard {
namespace {

using engine::Entity;
using engine::render::Visibility;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::px;
using engine::ui::UiRect;
using quarvel::protocol::PlayerId;

// The icon cache is keyed by name and tint but not by size, so both requests to the loader have to
// use this one size. It also matches the 12 px dot node in a row.
constexpr std::uint32_t kIconSize = 12;
// In seconds. Starting from a delay of 1, the pauses after repeated failures are 1, 2, 4, 8, 16,
// 32 and then 60, because 64 is cut to this.
constexpr double kLongestRetryDelay = 60.0;

// The same tint goes into the cache key and into the marker of a waiting dot, so an icon that
// arrives late looks like one found at once.
Color focused_tint() {
  return Color::srgba(0.188f, 0.82f, 0.345f, 1.0f);
}
Color unfocused_tint() {
  return Color::srgba(0.4f, 0.4f, 0.42f, 1.0f);
}

// Packs four bytes into one integer, the first lowest: bytes 1, 2, 3, 4 give 0x04030201. The last
// byte is widened to unsigned before its shift, since 128 or more shifted by 24 would not fit a
// signed int.
std::uint32_t tint_key(Color color) {
  const auto bytes = rendering::srgb_bytes(color);
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
}

// The measured round trip while connected, in whole milliseconds.
std::optional<std::uint32_t> local_ping(const engine::World& world) {
  const auto* client = world.get_resource<quarvel::network::NetworkClient>();
  // No value while disconnected, which the row shows as "--" rather than as a ping of 0.
  if (!client || !client->is_connected()) return std::nullopt;
  const double ms = client->stats().rtt * 1000.0;
  // Written as a negated comparison so that NaN also ends up here and gives 0.
  if (!(ms > 0.0)) return 0;
  // The cap comes before the cast because converting a double beyond the 32-bit range is
  // undefined. The fraction is dropped: 42.7 ms gives 42.
  return static_cast<std::uint32_t>(
      std::min(ms, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

// Hashes the object's raw bytes, so it suits only plain values. Padding or a pointer inside T
// would give equal content different hashes.
template <class T>
void feed(XXH3_state_t& state, const T& value) {
  XXH3_64bits_update(&state, &value, sizeof value);
}

// The hash depends on the order of `ids`, so the caller passes them sorted. Each id must be a key
// of `player_names`, as the name is fetched with `at`.
std::uint64_t fingerprint(const ClientState& client, const std::vector<PlayerId>& ids,
                          std::optional<std::uint32_t> local) {
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  for (PlayerId id : ids) {
    feed(state, id.value);
    const std::string& name = client.player_names.at(id);
    // The length goes in before the characters, so that the hash input marks where each name ends
    // and the next field begins.
    feed(state, name.size());
    XXH3_64bits_update(&state, name.data(), name.size());
    const auto ping = client.player_pings.find(id);
    const bool has_ping = ping != client.player_pings.end();
    // The flag keeps a missing ping apart from a ping of 0, and says whether a value follows in
    // the hashed bytes.
    feed(state, has_ping);
    if (has_ping) feed(state, ping->second);
    // A player without a focus entry hashes as 2, apart from a stored false (0) or true (1).
    const auto focus = client.player_focus.find(id);
    const std::uint8_t focus_byte =
        focus == client.player_focus.end() ? 2 : static_cast<std::uint8_t>(focus->second);
    feed(state, focus_byte);
  }
  feed(state, client.local_player_id.has_value());
  if (client.local_player_id) feed(state, client.local_player_id->value);
  feed(state, local.has_value());
  if (local) feed(state, *local);
  return XXH3_64bits_digest(&state);
}

// The icon from the run's cache or from the icon loader; none while it cannot be had.
std::optional<engine::render::ImageHandle> icon(engine::World& world, const std::string& name,
                                                Color tint) {
  const std::uint32_t key = tint_key(tint);
  // Indexing by name creates an empty inner map on the first request for that icon.
  auto& cache = world.resource_mut<ScoreboardIconCache>()->icons[name];
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  const rendering::IconResult result =
      world.resource_mut<rendering::SvgIconLoader>()->get_or_load_icon(world, name, kIconSize,
                                                                       tint);
  // Pending and failed icons are not cached, so the next rebuild asks the loader again. Until then
  // the marker on the dot does the asking.
  if (result.status != rendering::IconStatus::Ready) return std::nullopt;
  // Looked up afresh instead of through `cache`, because the loader call had mutable access to the
  // whole world in between.
  world.resource_mut<ScoreboardIconCache>()->icons[name].emplace(key, result.image);
  return result.image;
}

// The colour of a ping by its quality; grey without one.
Color ping_color(std::optional<std::uint32_t> ping) {
  if (!ping) return Color::srgb(0.5f, 0.5f, 0.5f);
  if (*ping < 50) return Color::srgb(0.188f, 0.82f, 0.345f);
  if (*ping < 100) return Color::srgb(0.478f, 0.839f, 0.282f);
  if (*ping < 150) return Color::srgb(1.0f, 0.843f, 0.0f);
  if (*ping < 250) return Color::srgb(1.0f, 0.624f, 0.039f);
  return Color::srgb(1.0f, 0.271f, 0.227f);
}

struct Row {
  PlayerId id;
  std::string name;
  std::optional<std::uint32_t> ping;
  // Stays true for a player without a focus entry, who is therefore shown as focused.
  bool focused = true;
  bool local = false;
};

void spawn_row(engine::World& world, Entity content, const Row& row,
               const std::optional<engine::render::ImageHandle>& image, Color tint,
               engine::ui::FontHandle font) {
  engine::Commands& commands = world.commands();
  const Entity node = spawn_child(
      commands, content,
      Node{.justify_content = engine::ui::JustifyContent::SpaceBetween,
           .align_items = engine::ui::AlignItems::Center,
           .column_gap = 12,
           .padding = UiRect::px(10, 10, 6, 6),
           .width = engine::ui::percent(100)},
      BackgroundColor{row.local ? Color::srgba(0.039f, 0.518f, 1.0f, 0.15f) : Color::transparent()},
      engine::ui::BorderRadius::all(6));
  const Entity left = spawn_child(
      commands, node, Node{.align_items = engine::ui::AlignItems::Center, .column_gap = 8});
  // The dot has its size with or without an image, so the name beside it does not move when a late
  // icon is added.
  const Entity dot = spawn_child(commands, left, Node{.width = px(12), .height = px(12)});
  if (image) {
    commands.entity(dot).insert(engine::ui::UiImage{*image});
  } else {
    // Carries the name and tint that load_scoreboard_icons needs to ask for the image later.
    commands.entity(dot).insert(FocusIconMarker{row.focused ? "circle-dot" : "circle", tint});
  }
  spawn_text(commands, left, Node{}, row.name, font, 14,
             row.local ? Color::srgb(0.4f, 0.78f, 1.0f) : Color::srgb(0.7f, 0.7f, 0.72f));
  spawn_text(commands, node, Node{}, row.ping ? fmt::format("{}ms", *row.ping) : "--", font, 13,
             ping_color(row.ping));
}

}  // namespace

// The root starts hidden and the content node empty; update_scoreboard_visibility and
// update_scoreboard_content take over from there.
void spawn_scoreboard_ui(engine::Commands& commands, const hud::UiFonts& fonts) {
  const Entity root = commands
                          .spawn(Node{.position_type = engine::ui::PositionType::Absolute,
                                      .justify_content = engine::ui::JustifyContent::Center,
                                      .align_items = engine::ui::AlignItems::Start,
                                      .width = engine::ui::percent(100),
                                      .top = px(20)},
                                 Visibility::Hidden, ScoreboardRoot{})
                          .id();
  const Entity panel = spawn_child(commands, root,
                                   Node{.flex_direction = engine::ui::FlexDirection::Column,
                                        .align_items = engine::ui::AlignItems::Center,
                                        .padding = UiRect::px(16, 16, 12, 12),
                                        .min_width = px(220)},
                                   BackgroundColor{Color::srgba(0.11f, 0.11f, 0.118f, 0.85f)},
                                   engine::ui::BorderRadius::all(12));
  spawn_text(commands, panel, bottom_margin(8), "Players", fonts.regular, 11,
             Color::srgb(0.5f, 0.5f, 0.52f));
  spawn_child(commands, panel,
              Node{.flex_direction = engine::ui::FlexDirection::Column,
                   .row_gap = 4,
                   .width = engine::ui::percent(100)},
              ScoreboardContent{});
}

void handle_scoreboard_input(engine::World& world) {
  const auto* keys = world.get_resource<engine::input::ButtonInput<engine::input::KeyCode>>();
  // Without a keyboard resource the list counts as hidden. The flag is worked out anew on each
  // call, so releasing Tab or freeing the cursor hides it.
  const bool visible =
      world.resource<CursorLocked>().value && keys && keys->pressed(engine::input::KeyCode::Tab);
  if (world.resource<ScoreboardState>().visible != visible)
    world.resource_mut<ScoreboardState>()->visible = visible;
}

void update_scoreboard_visibility(engine::World& world) {
  const bool visible = world.resource<ScoreboardState>().visible;
  for (auto [visibility] : world.query<Visibility, engine::With<ScoreboardRoot>>())
    visibility.set_if_neq(visible ? Visibility::Visible : Visibility::Hidden);
}

void update_scoreboard_content(engine::World& world) {
  // Nothing is hashed or rebuilt while hidden; changes made meanwhile are picked up by the hash on
  // the next showing.
  if (!world.resource<ScoreboardState>().visible) return;
  const ClientState& client = world.resource<ClientState>();
  // The measured round trip shows only on the local player's row, and only without a ping from
  // the server: elsewhere its jitter would rebuild rows that look the same.
  std::optional<std::uint32_t> local;
  if (client.local_player_id && client.player_names.contains(*client.local_player_id) &&
      !client.player_pings.contains(*client.local_player_id))
    local = local_ping(world);
  // The vector is kept between calls to reuse its memory, so it still holds the last call's ids
  // and has to be cleared.
  auto& ids = world.local<std::vector<PlayerId>>();
  ids.clear();
  for (const auto& [id, name] : client.player_names) ids.push_back(id);
  // Sorting by id makes the hash independent of the map's iteration order. It also settles the
  // order of players with equal names in the later stable sort.
  std::sort(ids.begin(), ids.end(), [](PlayerId a, PlayerId b) { return a.value < b.value; });
  const std::uint64_t hash = fingerprint(client, ids, local);
  if (hash == world.resource<ScoreboardState>().content_hash) return;
  world.resource_mut<ScoreboardState>()->content_hash = hash;

  std::vector<Row> rows;
  for (PlayerId id : ids) {
    Row row{id, player_display_name(client, id)};
    // False for each row while there is no local player id, since an empty optional equals no id.
    row.local = client.local_player_id == id;
    // A ping from the server wins; the measured one is only a fallback for the local row.
    if (auto ping = client.player_pings.find(id); ping != client.player_pings.end())
      row.ping = ping->second;
    else if (row.local)
      row.ping = local;
    if (auto focus = client.player_focus.find(id); focus != client.player_focus.end())
      row.focused = focus->second;
    rows.push_back(std::move(row));
  }
  // By the bytes of the names, as unsigned bytes.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // "Zed" sorts before "adam" because Z is 90 and a is 97. A UTF-8 lead byte such as 195 sorts
    // after z (122); as a signed char it would be negative and come first.
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
          return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
  });

  // Fetched once per rebuild and shared by the rows.
  const auto focused_icon = icon(world, "circle-dot", focused_tint());
  const auto unfocused_icon = icon(world, "circle", unfocused_tint());
  const auto* fonts = world.get_resource<hud::UiFonts>();
  const engine::ui::FontHandle font = fonts ? fonts->regular : engine::ui::FontHandle{};
  // The entities are collected first so that no query is being walked while rows are despawned and
  // spawned.
  std::vector<Entity> contents;
  for (auto [entity] : world.query<Entity, engine::With<ScoreboardContent>>())
    contents.push_back(entity);
  for (Entity content : contents) {
    // The old rows go with their whole subtrees, waiting markers included, before the new ones are
    // added.
    if (const auto* children = world.get<engine::Children>(content))
      for (Entity child : *children) world.commands().entity(child).despawn_recursive();
    for (const Row& row : rows)
      spawn_row(world, content, row, row.focused ? focused_icon : unfocused_icon,
                row.focused ? focused_tint() : unfocused_tint(), font);
  }
}

void load_scoreboard_icons(engine::World& world) {
  const double now = world.resource<engine::Time>().elapsed_seconds();
  std::vector<Entity> waiting;
  // The marker stays on a dot after its image is inserted; the Without filter is what ends the
  // polling.
  for (auto [entity, marker] :
       world.query<Entity, const FocusIconMarker, engine::Without<engine::ui::UiImage>>())
    if (marker.retry_at <= now) waiting.push_back(entity);
  for (Entity entity : waiting) {
    // A copy, because the loader call below gets the whole world and a pointer into it might not
    // survive that.
    const FocusIconMarker marker = *world.get<FocusIconMarker>(entity);
    const rendering::IconResult result =
        world.resource_mut<rendering::SvgIconLoader>()->get_or_load_icon(world, marker.icon_name,
                                                                         kIconSize, marker.color);
    if (result.status == rendering::IconStatus::Ready) {
      world.commands().entity(entity).insert(engine::ui::UiImage{result.image});
    } else if (result.status == rendering::IconStatus::Failed) {
      // The pause uses the current delay before that is doubled: a failure at 10 s with delay 1
      // sets the retry to 11 s and the delay to 2. An icon still loading changes neither value and
      // is asked for again on the next call.
      auto pending = world.get_mut<FocusIconMarker>(entity);
      pending->retry_at = now + pending.read().retry_delay;
      pending->retry_delay = std::min(pending.read().retry_delay * 2.0, kLongestRetryDelay);
    }
  }
}

}  // namespace client::ui::scoreboard
