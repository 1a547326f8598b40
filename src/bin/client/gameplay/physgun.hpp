#pragma once
// The physics gun: picks up the world object in front of the camera, holds it at a distance,
// turns it, and lets it go or freezes it. The server moves the object; the client asks, and
// while holding sends the wanted place and rotation 60 times a second.

#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/ecs/world.hpp"
#include "src/protocol/ids.hpp"

namespace client::gameplay::physgun {

// Radians the held object turns per unit of mouse motion in rotate mode.
inline constexpr float kRotateSensitivity = 0.005f;
// Hold distance per wheel line, and per press of R or F.
inline constexpr float kWheelStep = 0.5f;
inline constexpr float kKeyStep = 0.1f;

struct GrabTarget {
  quarvel::protocol::WorldObjectId id;
  float distance = 0;  // along the ray
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// The nearest world object whose centre lies within 0.6 of the ray, in front of `origin`, at
// any distance and through walls.
std::optional<GrabTarget> raycast_grab_target(engine::World& world, glm::vec3 origin,
                                              glm::vec3 direction);

// Left click grabs or releases, E releases, right click freezes the held object.
void handle_physgun_input(engine::World& world);
// In rotate mode (middle button held) mouse motion turns the held object's target rotation.
void handle_physgun_rotation(engine::World& world);
// The wheel, R and F change the hold distance within its bounds.
void handle_physgun_scroll(engine::World& world);
// Fixed step: the held object's wanted place and rotation, on the unreliable channel.
void send_physgun_updates(engine::World& world);
// The crosshair hides while the camera weapon is out.
void update_crosshair_visibility(engine::World& world);

}  // namespace client::gameplay::physgun
