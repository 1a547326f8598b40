/*
 * Builds a column of captioned texture boxes for the debug overlay and keeps it current. Spawning
 * tags the column and its boxes with marker components, and the two update functions find them by
 * those tags, so they have nothing to do until it has run. One update sets visibility and images
 * from DebugState and LookingAtInfo; the other sizes the boxes to the window.
 */
#include "src/bin/client/systems/texture_preview.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/viewport.hpp"
#include "src/bin/client/systems/debug_overlay.hpp"
#include "src/bin/client/systems/debug_state.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::systems {
namespace {

using engine::Entity;
using engine::render::Visibility;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::px;
using engine::ui::UiImage;

constexpr float kFontSize = 14.0f;
constexpr float kImageSize = 128.0f;
constexpr float kEdge = 10.0f;  // from the window's edges
constexpr float kPadding = 8.0f;
constexpr float kGap = 8.0f;
constexpr float kImageTop = 4.0f;
constexpr float kSlotCount = static_cast<float>(std::size(kTextureSlots));

// The side of the images that lets the column of five fit a window `height` px high, with the
// same room below it as above: 128 px where there is room for that, less in shorter windows.
float image_side(float height) {
  // 14 * 1.2 = 16.8 px for each caption.
  const float caption = kFontSize * 1.2f;
  // Everything but the images: 20 + 16 + 32 + 5 * 20.8 = 172 px. A window 720 px high leaves 548,
  // or 109 px per image after rounding down; 812 px or more gives the full 128, and below 172 the
  // side is 0.
  const float fixed =
      2 * kEdge + 2 * kPadding + (kSlotCount - 1) * kGap + kSlotCount * (caption + kImageTop);
  return std::clamp(std::floor((height - fixed) / kSlotCount), 0.0f, kImageSize);
}

// With no default case, a compiler can warn when a new slot has no caption. Occlusion leaves the
// switch so that every path returns a value.
std::string_view caption(TextureSlot slot) {
  switch (slot) {
    case TextureSlot::Albedo:
      return "Albedo";
    case TextureSlot::Normal:
      return "Normal";
    case TextureSlot::MetallicRoughness:
      return "Metal/Rough";
    case TextureSlot::Emissive:
      return "Emissive";
    case TextureSlot::Occlusion:
      break;
  }
  return "Occlusion";
}

}  // namespace

// Spawns the empty info text at the top left and the texture column at the top right, both hidden.
// The column's edge, padding and gap are the constants that image_side counts, so a change to the
// layout must be made in both places.
void spawn_debug_texture_preview(engine::Commands& commands, const ui::hud::UiFonts& fonts) {
  using namespace engine::ui;
  commands.spawn(DebugInfoText{},
                 Node{.position_type = PositionType::Absolute,
                      .padding = UiRect::all(px(8)),
                      .left = px(10),
                      .top = px(10)},
                 BackgroundColor{Color::srgba(0, 0, 0, 0.6f)},
                 Text{.value = "", .font = fonts.mono, .font_size = kFontSize},
                 TextColor{Color::white()}, Visibility::Hidden);
  const Entity root = commands
                          .spawn(DebugTexturePreview{},
                                 Node{.position_type = PositionType::Absolute,
                                      .flex_direction = FlexDirection::Column,
                                      .row_gap = kGap,
                                      .padding = UiRect::all(px(kPadding)),
                                      .right = px(kEdge),
                                      .top = px(kEdge)},
                                 BackgroundColor{Color::srgba(0, 0, 0, 0.6f)}, Visibility::Hidden)
                          .id();
  // The order of kTextureSlots is the order of the boxes from top to bottom.
  for (TextureSlot slot : kTextureSlots) {
    const Entity container = ui::spawn_child(
        commands, root,
        Node{.flex_direction = FlexDirection::Column, .align_items = AlignItems::Center});
    ui::spawn_text(commands, container, Node{}, std::string(caption(slot)), fonts.mono, kFontSize,
                   Color::srgb(0.8f, 0.8f, 0.8f), DebugTextureLabel{});
    // The slot stored here tells update_texture_preview which texture belongs in the box. 128 px
    // is only the starting size, which fit_texture_preview adjusts.
    ui::spawn_child(commands, container,
                    Node{.margin = UiRect::px(0, 0, kImageTop, 0),
                         .width = px(kImageSize),
                         .height = px(kImageSize)},
                    BackgroundColor{Color::srgba(0.2f, 0.2f, 0.2f, 0.8f)}, DebugTextureImage{slot});
  }
}

void update_texture_preview(engine::World& world) {
  const bool overlay = world.resource<DebugState>().show_overlay;
  const LookingAtInfo& info = world.resource<LookingAtInfo>();
  bool has_texture = false;
  for (TextureSlot slot : kTextureSlots) has_texture |= info.texture(slot).has_value();
  // Done before the early return below, so that turning the overlay off still hides the column.
  for (auto [visibility] : world.query<Visibility, engine::With<DebugTexturePreview>>())
    visibility.set_if_neq(overlay && has_texture ? Visibility::Visible : Visibility::Hidden);
  if (!overlay) return;
  engine::Commands& commands = world.commands();
  // The image is optional in the query so that boxes still without one are found and can receive
  // their first.
  for (auto [entity, box, image] :
       world.query<Entity, const DebugTextureImage, engine::Opt<const UiImage>>()) {
    const auto& texture = info.texture(box.slot);
    if (texture) {
      // Inserts only when the box has no image or shows another texture, so an unchanged target
      // causes no new insert on each run.
      if (!image || image->image.id() != texture->id())
        commands.entity(entity).insert(UiImage{*texture});
    } else if (image) {
      // The slot has no texture now, so the old image goes and the box shows its grey background.
      commands.entity(entity).remove<UiImage>();
    }
  }
}

void fit_texture_preview(engine::World& world) {
  const float side = image_side(world.resource<engine::ui::UiViewport>().logical_size().y);
  for (auto [node] : world.query<Node, engine::With<DebugTextureImage>>()) {
    // Nodes that already have the right side are left unwritten. Heights of 720 and 721 both give
    // 109 px, so such a resize changes nothing.
    if (node.read().width == px(side) && node.read().height == px(side)) continue;
    node->width = px(side);
    node->height = px(side);
  }
}

}  // namespace client::systems
