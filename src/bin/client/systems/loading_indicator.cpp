/*
 * Builds a ring of eight dots with a line of text below it and keeps both in step with the asset
 * downloads. spawn_loading_indicator creates the entities and tags them with marker components,
 * through which the three per-frame systems find them again. Text and visibility are derived from
 * ClientAssetManager and stay as they are when it is absent. The animation depends only on
 * ThrobberState and the frame time, so it keeps turning while the indicator is hidden.
 */
#include "src/bin/client/systems/loading_indicator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/app/time.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"

namespace client::systems {
namespace {

using engine::ui::Color;
using engine::ui::px;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTurn = 2.0f * kPi;
// The quarter-pi spacing in spawn_loading_indicator and throbber_alpha is a full turn divided by
// this count; a different count needs both changed.
constexpr std::size_t kDots = 8;

Color dot_color(float alpha) {
  return Color::srgba(1.0f, 1.0f, 1.0f, alpha);
}

}  // namespace

void spawn_loading_indicator(engine::Commands& commands, engine::ui::FontHandle font) {
  using namespace engine::ui;
  // The root alone carries LoadingThrobber, so update_throbber_visibility writes to this one
  // entity; the ring and the text are its children.
  engine::Entity root = commands
                            .spawn(LoadingThrobber{},
                                   Node{.position_type = PositionType::Absolute,
                                        .flex_direction = FlexDirection::Column,
                                        .align_items = AlignItems::End,
                                        .row_gap = 10.0f,
                                        .right = px(20),
                                        .bottom = px(20)},
                                   engine::render::Visibility::Inherited)
                            .id();
  // The dots are positioned absolutely and add nothing to the layout, so the ring needs a fixed
  // size to keep its room above the text.
  engine::Entity ring = commands.spawn(Node{.width = px(40), .height = px(40)}).id();
  commands.entity(root).add_child(ring);
  for (std::size_t i = 0; i < kDots; ++i) {
    // Dot i sits at i times 45° on a circle of radius 12. Since top grows downwards, the indices
    // run clockwise: dot 0 is at left 27, top 15 and dot 2 at left 15, top 27.
    const float angle = static_cast<float>(i) * kPi / 4.0f;
    engine::Entity dot = commands
                             .spawn(ThrobberSegment{i},
                                    Node{.position_type = PositionType::Absolute,
                                         .width = px(6),
                                         .height = px(6),
                                         .left = px(15.0f + 12.0f * std::cos(angle)),
                                         .top = px(15.0f + 12.0f * std::sin(angle))},
                                    BorderRadius::all(3.0f), BackgroundColor{dot_color(0.3f)})
                             .id();
    commands.entity(ring).add_child(dot);
  }
  engine::Entity text = commands
                            .spawn(LoadingText{}, Node{},
                                   Text{.value = "Loading...",
                                        .font = std::move(font),
                                        .font_size = 14,
                                        .line_height = 1.2f},
                                   TextColor{Color::linear(1.0f, 1.0f, 1.0f)})
                            .id();
  commands.entity(root).add_child(text);
}

std::string loading_text(const ClientAssetManager& manager) {
  const std::size_t pending = manager.needed_assets.size();
  if (const auto& download = manager.current_download) {
    // An expected size of 0 is shown as 100% instead of dividing by zero. With 512 of 2048 bytes
    // received and two assets pending, the text is the file name followed by "(25%) +2 more".
    const float percent = download->expected_size == 0
                              ? 100.0f
                              : static_cast<float>(download->received_bytes) /
                                    static_cast<float>(download->expected_size) * 100.0f;
    if (pending > 0)
      return fmt::format("{} ({:.0f}%) +{} more", download->file_name, percent, pending);
    return fmt::format("{} ({:.0f}%)", download->file_name, percent);
  }
  if (pending > 0) return fmt::format("Waiting... ({} pending)", pending);
  // Reached with no download and nothing pending, the same condition under which
  // update_throbber_visibility hides the indicator.
  return "Loading...";
}

// Fades a dot by its distance from the angle, measured the shorter way round: 1.0 at the angle,
// 0.3 on the opposite side. For angle 7π/4 and dot 0, d is 7π/4 but the distance is π/4, which
// gives 1 - 0.7 * 0.25 = 0.825. The angle must lie between 0 and a full turn; beyond that, kTurn -
// d can go negative and push the alpha above 1.
float throbber_alpha(float angle, std::size_t index) {
  const float d = std::abs(angle - static_cast<float>(index) * kPi / 4.0f);
  const float distance = std::min(d, kTurn - d);
  return 1.0f - 0.7f * std::min(distance / kPi, 1.0f);
}

void update_loading_text(engine::World& world) {
  const auto* manager = world.get_resource<ClientAssetManager>();
  if (!manager) return;
  const std::string text = loading_text(*manager);
  // Written only when it differs: a changed text is shaped and laid out again.
  for (auto [node] : world.query<engine::ui::Text, engine::With<LoadingText>>())
    if (node.read().value != text) node->value = text;
}

void animate_throbber(engine::World& world) {
  auto state = world.resource_mut<ThrobberState>();
  state->angle += state->speed * world.resource<engine::Time>().delta_seconds();
  // Keeps the angle in the range throbber_alpha needs. One subtraction is enough as long as a
  // single frame advances by no more than a full turn.
  if (state->angle > kTurn) state->angle -= kTurn;
  const float angle = state.read().angle;
  for (auto [segment, background] :
       world.query<const ThrobberSegment, engine::ui::BackgroundColor>())
    background->color = dot_color(throbber_alpha(angle, segment.index));
}

void update_throbber_visibility(engine::World& world) {
  const auto* manager = world.get_resource<ClientAssetManager>();
  if (!manager) return;
  // Either a running download or a waiting asset is enough to show the indicator, so it stays up
  // in the gap between two downloads.
  const auto wanted = manager->current_download || !manager->needed_assets.empty()
                          ? engine::render::Visibility::Visible
                          : engine::render::Visibility::Hidden;
  for (auto [visibility] : world.query<engine::render::Visibility, engine::With<LoadingThrobber>>())
    if (visibility.read() != wanted) *visibility = wanted;
}

}  // namespace client::systems
