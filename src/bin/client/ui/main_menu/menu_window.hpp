#pragma once
// The size the main menu lays its background out in.

#include <optional>

#include <glm/vec2.hpp>

#include "engine/ecs/world.hpp"

namespace client::ui::main_menu {

// The window's size in logical pixels (physical size over the effective scale factor), or
// nothing without a window.
std::optional<glm::vec2> window_logical_size(const engine::World& world);

}  // namespace client::ui::main_menu
