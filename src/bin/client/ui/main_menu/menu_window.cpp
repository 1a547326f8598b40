/*
 * Reads the size from the window resource, letting the aurora's resizing skip its work when there
 * is no window.
 */
#include "src/bin/client/ui/main_menu/menu_window.hpp"

#include "engine/window/window.hpp"

namespace client::ui::main_menu {

std::optional<glm::vec2> window_logical_size(const engine::World& world) {
  const engine::window::Window* window = world.get_resource<engine::window::Window>();
  if (!window) return std::nullopt;
  return glm::vec2(window->width(), window->height());
}

}  // namespace client::ui::main_menu
