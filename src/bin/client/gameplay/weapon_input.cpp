#include "src/bin/client/gameplay/weapon_input.hpp"

#include "src/bin/client/conditions.hpp"

namespace client::gameplay::weapons {

void note_cursor_at_frame_start(engine::World& world) {
  const bool locked = cursor_is_locked(world);
  auto noted = world.resource_mut<CursorLockedAtFrameStart>();
  if (noted.read().value != locked) noted->value = locked;
}

bool weapon_input_allowed(const engine::World& world) {
  const auto* noted = world.get_resource<CursorLockedAtFrameStart>();
  return cursor_is_locked(world) && noted && noted->value;
}

}  // namespace client::gameplay::weapons
