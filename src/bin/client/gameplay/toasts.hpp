#pragma once
// Toasts: short texts stacked at the right edge of the screen that fade out and go after three
// seconds.

#include <string>

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::gameplay::weapons {

inline constexpr float kToastLifetime = 3.0f;

// On a toast's root node; its one child is the text.
struct ToastNotification {
  float spawned_at = 0;  // game clock, seconds
  float lifetime = kToastLifetime;
};

// The top of the i-th toast, oldest first.
inline float toast_top(std::size_t index) {
  return 100.0f + 45.0f * static_cast<float>(index);
}

// Shows `message` below the toasts that exist now (`existing` of them).
void spawn_toast(engine::Commands& commands, const ui::hud::UiFonts& fonts, std::string message,
                 std::size_t existing, float now);
// The number of toasts shown, for `spawn_toast`.
std::size_t toast_count(engine::World& world);

// Ages the toasts: removes the expired ones, stacks the rest oldest first and fades each
// background in its last half second.
void update_toast_notifications(engine::World& world);

}  // namespace client::gameplay::weapons
