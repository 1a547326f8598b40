/*
 * Turns key presses into debug switches and builds the overlay's text from the world's current
 * state. handle_debug_input writes DebugState; update_debug_info_text reads it and either hides
 * the text node or has the put_ helpers append their sections, in display order, to one buffer
 * that is then written to the node. A section whose data is missing is left out, except the frame
 * rate, which falls back to zeros. The camera section gets its numbers from camera_angles and its
 * direction from compass_label, which share one yaw convention: 0 faces -Z and a quarter turn
 * faces -X.
 */
#include "src/bin/client/systems/debug_overlay.hpp"

#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "engine/app/diagnostics.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/components.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/components.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/systems/debug_state.hpp"
#include "src/bin/client/systems/looking_at.hpp"
#include "src/bin/client/ui/kept_text.hpp"
#include "src/bin/client/ui/panel_keys.hpp"
#include "src/protocol/player_records.hpp"

namespace client::systems {
namespace {

using engine::input::KeyCode;
using engine::render::Visibility;
namespace protocol = quarvel::protocol;

constexpr std::string_view kLog = "client::systems::debug";
constexpr float kDegreesPerRadian = 57.29578f;

void toggle(bool& flag, std::string_view what) {
  flag = !flag;
  engine::log::info(kLog, "{}: {}", what, ui::on_off(flag));
}

void put_frame_rate(const engine::World& world, std::string& out) {
  double fps = 0, frame_ms = 0;
  // Without diagnostics, or before the first counted frame, the line shows 0.0 and 0.00ms.
  if (const auto* frames = world.get_resource<engine::FrameTimeDiagnostics>();
      frames && frames->frame_count > 0) {
    fps = frames->fps();
    frame_ms = frames->smoothed_frame_time_ms;
  }
  fmt::format_to(std::back_inserter(out), "FPS: {:.1f} ({:.2f}ms)\n", fps, frame_ms);
}

void put_local_player(engine::World& world, std::string& out) {
  auto found = world
                   .query<const engine::Transform, const engine::physics::LinearVelocity,
                          engine::With<protocol::LocalPlayer>>()
                   .single();
  // With no single local player to report, the whole section is left out rather than filled with
  // zeros.
  if (!found) return;
  const glm::vec3 at = std::get<0>(*found).translation;
  const glm::vec3 v = std::get<1>(*found).value;
  fmt::format_to(std::back_inserter(out),
                 "\nXYZ: {:.2f} / {:.2f} / {:.2f}\nVelocity: {:.2f} / {:.2f} / {:.2f}\n"
                 "Speed: {:.2f} u/s\n",
                 at.x, at.y, at.z, v.x, v.y, v.z, glm::length(v));
}

void put_camera(engine::World& world, std::string& out) {
  auto found = world.query<const engine::GlobalTransform, engine::With<MainCamera>>().single();
  if (!found) return;
  const CameraAngles angles = camera_angles(std::get<0>(*found).matrix);
  fmt::format_to(std::back_inserter(out),
                 "\nFacing: {:.3f} / {:.3f} / {:.3f}\nYaw: {:.1f}° Pitch: {:.1f}°\nDirection: {}\n",
                 angles.forward.x, angles.forward.y, angles.forward.z,
                 angles.yaw * kDegreesPerRadian, angles.pitch * kDegreesPerRadian,
                 compass_label(angles.yaw));
}

void put_looking_at(const LookingAtInfo& info, std::string& out) {
  if (!info.entity) return;
  auto to = std::back_inserter(out);
  out += "\n--- Looking At ---\n";
  if (info.entity_name) fmt::format_to(to, "Entity: {}\n", *info.entity_name);
  if (info.distance) fmt::format_to(to, "Distance: {:.2f}m\n", *info.distance);
  // The pairs hold references into info, so no label string is copied to build the table.
  const std::pair<const char*, const std::optional<std::string>&> labels[] = {
      {"Albedo", info.albedo},
      {"Normal", info.normal},
      {"Metallic/Rough", info.metallic_roughness},
      {"Emissive", info.emissive},
      {"Occlusion", info.occlusion}};
  for (const auto& [name, label] : labels)
    if (label) fmt::format_to(to, "{}: {}\n", name, shown_texture_label(*label));
}

}  // namespace

// The matrix's third column is the camera's backward axis, so forward is its negation. It is
// normalized first because the matrix may carry scale; a zero column turns into NaN here. For back
// = (0, -0.6, 0.8) the camera looks up: yaw is atan2(0, 0.8) = 0 and pitch is atan2(0.6, 0.8),
// about 36.9°.
CameraAngles camera_angles(const glm::mat4& matrix) {
  glm::vec3 back(matrix[2]);
  back *= 1.0f / glm::length(back);
  return {-back, std::atan2(back.x, back.z),
          std::atan2(-back.y, std::sqrt(back.x * back.x + back.z * back.z))};
}

// Each label covers 45° centred on its direction, hence the added eighth of pi before dividing by
// a quarter. A yaw of -90° becomes 270°, then (270 + 22.5) / 45 = 6.5, which truncates to 6, "East
// (+X)". The order of kLabels must follow growing yaw from -Z.
std::string_view compass_label(float yaw) {
  constexpr float kTwoPi = 6.28318548f, kEighthPi = 0.392699093f, kQuarterPi = 0.785398185f;
  constexpr std::string_view kLabels[] = {"South (-Z)", "South-West", "West (-X)",
                                          "North-West", "North (+Z)", "North-East",
                                          "East (+X)",  "South-East"};
  float y = yaw;
  if (y < 0.0f) y += kTwoPi;
  const float s = (y + kEighthPi) / kQuarterPi;
  // Truncated toward zero; not a number gives 0, and values beyond the range saturate.
  std::int32_t i = 0;
  // Converting a NaN or an out-of-range float to an integer is undefined in C++, so these cases
  // are taken out before the cast.
  if (std::isnan(s)) {
    i = 0;
  } else if (s >= 2147483647.0f) {
    i = std::numeric_limits<std::int32_t>::max();
  } else if (s <= -2147483648.0f) {
    i = std::numeric_limits<std::int32_t>::min();
  } else {
    i = static_cast<std::int32_t>(s);
  }
  // A yaw just below zero lands on 8 and wraps to 0, South: -0.1 gives about 8.4. The remainder of
  // a negative number is negative in C++, so -3 is lifted to 5 to stay inside the table.
  i %= 8;
  if (i < 0) i += 8;
  return kLabels[i];
}

std::string_view shown_texture_label(std::string_view label) {
  constexpr std::string_view kCachePrefix = "cache://";
  if (label.starts_with(kCachePrefix)) label.remove_prefix(kCachePrefix.size());
  return label;
}

void handle_debug_input(engine::World& world) {
  const bool overlay_key = ui::panel_key_pressed(world, KeyCode::F3);
  const bool boxes_key = ui::panel_key_pressed(world, KeyCode::KeyB);
  const bool gizmos_key = ui::panel_key_pressed(world, KeyCode::F5);
  // Leaves before DebugState is taken for writing, since update_physics_debug_gizmos acts on its
  // changes.
  if (!overlay_key && !boxes_key && !gizmos_key) return;
  auto state = world.resource_mut<DebugState>();
  if (overlay_key) toggle(state->show_overlay, "Debug overlay");
  // F3 is handled first, so F3 and B in the same frame switch the boxes only if the overlay has
  // just been turned on. Hiding the overlay leaves the boxes' switch as it is.
  if (boxes_key && state.read().show_overlay)
    toggle(state->show_bounding_boxes, "Debug bounding boxes");
  if (gizmos_key) toggle(state->show_physics_gizmos, "Physics debug rendering");
}

void update_debug_info_text(engine::World& world) {
  const DebugState& debug = world.resource<DebugState>();
  if (!debug.show_overlay) {
    for (auto [visibility] : world.query<Visibility, engine::With<DebugInfoText>>())
      visibility.set_if_neq(Visibility::Hidden);
    return;
  }
  // Built in a buffer the system keeps, so a warm frame allocates nothing.
  std::string& text = ui::cleared_panel_text(world.local<std::string>());
  // The iterator refers to the string itself, not to a position in it, so it stays valid while the
  // helpers append to the same buffer.
  auto to = std::back_inserter(text);
  put_frame_rate(world, text);
  put_local_player(world, text);
  put_camera(world, text);
  const std::size_t objects =
      world.query<engine::Entity, engine::With<net::ServerWorldObject>>().count();
  const std::size_t remote_players =
      world.query<engine::Entity, engine::With<protocol::RemotePlayer>>().count();
  // The added one stands for this client's own player: three remote players are shown as 4.
  fmt::format_to(to,
                 "\nWorld Objects: {}\nPlayers Online: {}\n\n--- Debug Toggles ---\n"
                 "Bounding Boxes (B): {}\nPhysics Gizmos (F5): {}\n",
                 objects, remote_players + 1, ui::on_off(debug.show_bounding_boxes),
                 ui::on_off(debug.show_physics_gizmos));
  if (const auto* info = world.get_resource<LookingAtInfo>()) put_looking_at(*info, text);
  text += "\n[F3] Toggle overlay";
  for (auto [visibility, shown] :
       world.query<Visibility, engine::ui::Text, engine::With<DebugInfoText>>()) {
    visibility.set_if_neq(Visibility::Visible);
    ui::write_panel_text(shown, text);
  }
}

}  // namespace client::systems
