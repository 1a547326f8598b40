#pragma once
// The tool gun: spawn the object chosen in the spawn menu where the player aims, remove the
// aimed object (with an undo list), place a poster, weld two objects or remove an object's
// welds. Every action is a request to the server; the results come back as world messages.

#include <cstddef>
#include <deque>
#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/ecs/world.hpp"
#include "src/protocol/world_object_records.hpp"

namespace client::gameplay::weapons {

// Aiming reaches this far.
inline constexpr float kAimRange = 50.0f;
// However large `max_entries` is set, the undo list keeps at most this many removals.
inline constexpr std::size_t kUndoLimit = 1000;

// What undoing a removal spawns again.
struct RemovedObject {
  quarvel::protocol::WorldObjectType object_type;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct RemoverUndoHistory {
  std::deque<RemovedObject> entries;  // newest first
  std::size_t max_entries = 50;       // 0 counts as 1: the newest removal can always be undone
};

// Puts `removed` first in the list and drops the oldest entries beyond its limit.
void remember_removal(RemoverUndoHistory& history, RemovedObject removed);

struct AimedObject {
  quarvel::protocol::WorldObjectType object_type;
  quarvel::protocol::WorldObjectId id;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// How far along the view ray the tool gun places things: the nearest object on the ray, else
// where the ray meets the ground plane y = 0 when that is nearer, else `kAimRange`.
float aim_distance(engine::World& world, glm::vec3 origin, glm::vec3 direction);
// The nearest object on the view ray within `kAimRange`; the ground does not count.
std::optional<AimedObject> find_aimed_object(engine::World& world, glm::vec3 origin,
                                             glm::vec3 direction);
// The rotation of a poster placed looking along `forward`: its front faces the viewer and it
// stands upright; looking straight up or down, its sides follow the view's `right`.
glm::quat poster_rotation(glm::vec3 forward, glm::vec3 right);

void handle_toolgun_input(engine::World& world);

}  // namespace client::gameplay::weapons
