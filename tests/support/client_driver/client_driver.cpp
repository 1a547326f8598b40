/*
 * Runs the client app headless and steps it by hand: a test puts input into the world's resources,
 * runs a frame, then reads the resulting entities and resources. Every input method ends up in
 * `frame`, which publishes the test's host table, updates the app by a set time and then closes
 * the input frame. The constructor swaps the clipboard and the name lookups for ones backed by the
 * driver's own members, so a test can change or inspect them between frames.
 */
#include "tests/support/client_driver/client_driver.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <glm/common.hpp>

#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/app.hpp"
#include "src/bin/client/net/server_list.hpp"
#include "src/bin/client/ui/clipboard.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_input.hpp"
#include "src/bin/client/ui/main_menu/server_address.hpp"

namespace test {
namespace {

// Text waiting to be typed; delivered in PreUpdate, where the window layer delivers it, so it
// lives as long as real typed text does.
struct PendingTypedText {
  std::vector<std::string> texts;
};

// The exchange leaves the queue empty, so a text is sent in one frame and not again in the next.
void deliver_typed_text(engine::World& world) {
  for (std::string& text : std::exchange(world.resource_mut<PendingTypedText>()->texts, {}))
    world.write_message(engine::input::TextInput{std::move(text)});
}

}  // namespace

ClientDriver::ClientDriver(ClientDriverOptions options) : options_(std::move(options)) {
  client::AppConfig config;
  config.cache_dir = quarvel::app_dirs::asset_cache_root();
  config.client_id = 42;
  config.max_delta_ms = options_.max_delta_ms;
  config.server_text = options_.server_text;
  config.player_name = options_.player_name;
  client::build_app(app_, config, client::Presentation::Headless);
  engine::window::add_input_types(app_);
  app_.init_resource<PendingTypedText>();
  app_.add_systems(engine::PreUpdate, engine::system<deliver_typed_text>());

  // Should a worker start after all, it asks the local host.
  client::systems::StartupDownloadConfig download_config{.asset_host = assets.base_url(),
                                                         .cache_dir = config.cache_dir};
  world().insert_resource(download_config);
  // Two entries named a.zip and b.txt give the list "a.zip\nb.txt\n", and each is served under its
  // own path. An empty set of files differs from none at all: no list is served, yet the download
  // is still left to the app.
  if (options_.startup_files) {
    std::string list;
    for (const auto& [name, content] : *options_.startup_files) {
      list += name + "\n";
      assets.serve("/quarvel/" + name, content);
    }
    if (!options_.startup_files->empty()) assets.serve("/quarvel/startup.txt", list);
  } else {
    // The app and the test share this one record through `download`, which is how
    // `finish_download` reaches the app.
    world().insert_resource(client::systems::StartupAssetState{download, true});
  }

  // These callbacks and the resolver below hold `this`, so the driver must stay where it is, and
  // it cannot be copied. `app_` is the last member declared and so is destroyed first, before the
  // members the callbacks use.
  world().insert_resource(
      client::ui::UiClipboard{[this]() -> std::optional<std::string> { return clipboard; },
                              [this](std::string_view text) {
                                clipboard = text;
                                return true;
                              }});
  auto table = [this](const std::string& host, std::uint16_t port) {
    // Logged before the search, so a name that is not in `hosts` is recorded too; it resolves to
    // an empty list.
    lookups.push_back(fmt::format("{}:{}", host, port));
    auto known = hosts.find(host);
    return known == hosts.end() ? std::vector<engine::net::Address>{} : known->second;
  };
  world().insert_resource(client::ui::main_menu::ServerAddressResolver{table});
  // The browser looks names up on the I/O pool; a lookup left running may outlive the driver.
  world().resource_mut<client::net::ServerListState>()->lookup =
      [shared = browser_hosts_](const std::string& host, std::uint16_t,
                                std::stop_token) -> client::net::LookupResult {
    std::lock_guard lock(shared->mutex);
    auto known = shared->table.find(host);
    if (known == shared->table.end()) return std::unexpected(std::string("unknown host"));
    return known->second;
  };
  // Comes last because the frame may already use any of the resources put in place above.
  if (options_.first_frame) frame();
}

client::AppState ClientDriver::state() {
  return world().resource<engine::State<client::AppState>>().get();
}

void ClientDriver::go_to(client::AppState next) {
  world().resource_mut<engine::NextState<client::AppState>>()->set(next);
  frame();
}

// The hosts are copied under the lock because lookups read the table from pool threads; a change
// to `hosts` reaches the browser from the next frame on. Input is closed after the update, so keys
// set before the call are still fresh while the systems run.
void ClientDriver::frame(std::optional<engine::Duration> frame_time) {
  {
    std::lock_guard lock(browser_hosts_->mutex);
    browser_hosts_->table = hosts;
  }
  app_.update_by(frame_time.value_or(options_.frame));
  engine::window::begin_input_frame(world());
  if (options_.after_frame) options_.after_frame(frame_time.value_or(options_.frame));
}

void ClientDriver::frames(int count) {
  for (int i = 0; i < count; ++i) frame();
}

void ClientDriver::press(engine::input::KeyCode key,
                         const std::vector<engine::input::KeyCode>& held) {
  {
    // Modifiers go down before the key. The block ends this access to the resource before the
    // frame runs, and it is fetched anew afterwards.
    auto keys = world().resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>();
    for (auto modifier : held) keys->press(modifier);
    keys->press(key);
  }
  frame();
  auto keys = world().resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>();
  keys->release_all();
  keys->clear();
}

void ClientDriver::type(const std::string& text) {
  world().resource_mut<PendingTypedText>()->texts.push_back(text);
  frame();
}

// A step with a key ignores its `typed` text.
void ClientDriver::apply(const InputStep& step) {
  if (step.key) {
    press(*step.key, step.held);
  } else {
    type(step.typed);
  }
}

void ClientDriver::point_at(engine::Entity node) {
  const auto* computed = world().get<engine::ui::ComputedNode>(node);
  if (!computed) abort_missing("ComputedNode");
  // The position is the top left corner: a node at (100, 40) of size (80, 20) gives (140, 50).
  const glm::vec2 middle = computed->position + computed->size * 0.5f;
  auto window = world().resource_mut<engine::window::Window>();
  // The right and bottom edges count as outside. A miss marks the test as failed but does not stop
  // it, and the cursor is still moved.
  EXPECT_TRUE(middle.x >= 0 && middle.y >= 0 && middle.x < window->width() &&
              middle.y < window->height())
      << "no pointer reaches (" << middle.x << ", " << middle.y << ") in a " << window->width()
      << "x" << window->height() << " window";
  window->cursor_position = middle;
}

void ClientDriver::hover(engine::Entity node) {
  point_at(node);
  frame();
}

// Press and release get a frame each, so the app sees the button held before it sees it let go.
// The cursor stays on the node afterwards.
void ClientDriver::click(engine::Entity node) {
  using engine::input::MouseButton;
  point_at(node);
  world().resource_mut<engine::input::ButtonInput<MouseButton>>()->press(MouseButton::Left);
  frame();
  world().resource_mut<engine::input::ButtonInput<MouseButton>>()->release(MouseButton::Left);
  frame();
}

void ClientDriver::scroll_into_view(engine::Entity node) {
  engine::Entity panel = node;
  // Climbs from the node's parent to the nearest ancestor that scrolls vertically, and gives up at
  // the root. Each ancestor visited must have a `Node`.
  do {
    const auto* parent = world().get<engine::ChildOf>(panel);
    if (!parent) return;
    panel = parent->parent;
  } while (world().get<engine::ui::Node>(panel)->overflow.y != engine::ui::OverflowAxis::Scroll);
  // Layout is read anew each turn, since the last frame may have moved the node. With a view from
  // 100 to 300, a node from 320 to 350 ends below it and turns the wheel by -1, while one starting
  // at 80 turns it by +1. A node taller than the view never fits, so it uses up all 100 turns and
  // fails the test.
  for (int turn = 0; turn < 100; ++turn) {
    const auto& view = *world().get<engine::ui::ComputedNode>(panel);
    const auto& box = *world().get<engine::ui::ComputedNode>(node);
    const float top = view.position.y + view.border.top;
    const float bottom = view.position.y + view.size.y - view.border.bottom;
    if (box.position.y >= top && box.position.y + box.size.y <= bottom) return;
    point_at(panel);
    // One line at a time: up (away from the user) while the node is above the view.
    world().write_message(engine::input::MouseWheel{.y = box.position.y < top ? 1.0f : -1.0f});
    frame();
  }
  ADD_FAILURE() << "the wheel does not bring the node into view";
}

bool ClientDriver::in_view(engine::Entity node) {
  const auto* box = world().get<engine::ui::ComputedNode>(node);
  if (!box || !box->visible) return false;
  const engine::ui::Rect rect = box->rect();
  const auto& window = world().resource<engine::window::Window>();
  engine::ui::Rect area{{0.0f, 0.0f}, {window.width(), window.height()}};
  // Narrows the window to its overlap with the clip: in an 800 by 600 window, a clip from (0, 100)
  // to (400, 300) leaves just that area, and a node reaching down to 310 is not in view. Touching
  // an edge still counts as inside.
  if (box->clip) {
    area.min = glm::max(area.min, box->clip->min);
    area.max = glm::min(area.max, box->clip->max);
  }
  return rect.min.x >= area.min.x && rect.min.y >= area.min.y && rect.max.x <= area.max.x &&
         rect.max.y <= area.max.y;
}

std::vector<engine::Entity> ClientDriver::focus_order(std::string_view group) {
  using client::ui::keyboard_nav::Focusable;
  using client::ui::keyboard_nav::FocusGroup;
  std::vector<std::pair<std::int32_t, engine::Entity>> found;
  for (auto [entity, focusable, in_group] :
       world().query<engine::Entity, const Focusable, const FocusGroup>())
    if (focusable.enabled && in_group.id == group) found.emplace_back(focusable.order, entity);
  // Compares the order number alone, so nodes that share a number have no promised order between
  // them.
  std::ranges::sort(found, {}, [](const auto& entry) { return entry.first; });
  std::vector<engine::Entity> order;
  for (const auto& entry : found) order.push_back(entry.second);
  return order;
}

// Takes the lock because the record is shared with the app. No frame runs here, so the app can
// react only once the test steps it.
void ClientDriver::finish_download() {
  std::lock_guard lock(download->mutex);
  download->value.finished = true;
}

void ClientDriver::finish_start_up_sequence() {
  auto sequence = world().resource_mut<client::ui::main_menu::MenuTransitionState>();
  // Phase and fade are set together so that they agree when the frame's systems read them.
  sequence->phase = client::ui::main_menu::MenuTransitionPhase::Done;
  sequence->fade_progress = 1.0f;
  frame();
}

const client::ui::main_menu::MenuTransitionState& ClientDriver::transition() {
  return world().resource<client::ui::main_menu::MenuTransitionState>();
}

// Never returns, so callers can use what they looked up without a further check.
void ClientDriver::abort_missing(const char* what) {
  std::fprintf(stderr, "test driver: no single %s\n", what);
  std::abort();
}

}  // namespace test
