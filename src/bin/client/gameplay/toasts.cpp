/*
 * Shows toasts as absolutely positioned nodes, each with one text child, and works out their
 * stacking afresh on every update. spawn_toast places a new one by the number that exist, which
 * toast_count supplies. update_toast_notifications then removes the expired ones, sorts the rest
 * by spawn time and moves each to its row, so gaps close by themselves.
 */
#include "src/bin/client/gameplay/toasts.hpp"

#include <algorithm>
#include <vector>

#include "engine/app/time.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::gameplay::weapons {
namespace {

using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::px;

constexpr float kBackgroundAlpha = 0.8f;
// The factor 2.0 in the fade below is 1 / 0.5; the two must change together.
constexpr float kFadeSeconds = 0.5f;

// The toasts of this frame, kept so that aging them allocates nothing.
struct LiveToasts {
  struct Toast {
    engine::Entity entity;
    float spawned_at;
  };
  std::vector<Toast> list;
};

}  // namespace

void spawn_toast(engine::Commands& commands, const ui::hud::UiFonts& fonts, std::string message,
                 std::size_t existing, float now) {
  // With two toasts already there the new one gets index 2 and a top of 190.
  const engine::Entity root =
      commands
          .spawn(ToastNotification{now, kToastLifetime},
                 engine::ui::Node{.position_type = engine::ui::PositionType::Absolute,
                                  .padding = engine::ui::UiRect::all(px(10)),
                                  .right = px(20),
                                  .top = px(toast_top(existing))},
                 BackgroundColor{Color::srgba(0.1f, 0.1f, 0.1f, kBackgroundAlpha)},
                 engine::ui::BorderRadius::all(5))
          .id();
  ui::spawn_text(commands, root, engine::ui::Node{}, std::move(message), fonts.regular, 16,
                 Color::srgba(0.0f, 1.0f, 0.5f, 1.0f));
}

std::size_t toast_count(engine::World& world) {
  std::size_t count = 0;
  for ([[maybe_unused]] auto [toast] : world.query<const ToastNotification>()) ++count;
  return count;
}

void update_toast_notifications(engine::World& world) {
  const float now = static_cast<float>(world.resource<engine::Time>().elapsed_seconds());
  auto& live = world.local<LiveToasts>().list;
  live.clear();
  for (auto [entity, toast] : world.query<engine::Entity, const ToastNotification>()) {
    if (now - toast.spawned_at >= toast.lifetime) {
      world.commands().entity(entity).despawn_recursive();
    } else {
      live.push_back({entity, toast.spawned_at});
    }
  }
  // Stable, so toasts spawned at the same time keep the order the query gave them.
  std::stable_sort(live.begin(), live.end(),
                   [](const auto& a, const auto& b) { return a.spawned_at < b.spawned_at; });
  for (std::size_t i = 0; i < live.size(); ++i) {
    const engine::Entity entity = live[i].entity;
    const float lifetime = world.get<ToastNotification>(entity)->lifetime;
    const float age = now - live[i].spawned_at;
    // Written only when the row changed, as when the oldest expires and the next moves from 145 up
    // to 100.
    if (auto node = world.get_mut<engine::ui::Node>(entity);
        node && node.read().top != px(toast_top(i)))
      node->top = px(toast_top(i));
    // With a lifetime of 3 s, the alpha is 0.8 at age 2.5 and 0.4 at age 2.75, and nears 0 at the
    // end.
    if (age > lifetime - kFadeSeconds) {
      if (auto background = world.get_mut<BackgroundColor>(entity))
        background->color =
            Color::srgba(0.1f, 0.1f, 0.1f, (lifetime - age) * 2.0f * kBackgroundAlpha);
    }
  }
}

}  // namespace client::gameplay::weapons
