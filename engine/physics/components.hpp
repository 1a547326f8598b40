#pragma once
// The components and resources by which entities take part in physics. An entity with a
// `RigidBody`, a `Collider` and a `Transform` is a body; the others are optional and take their
// defaults when absent.

#include <cstdint>

#include <glm/vec3.hpp>

#include "engine/ecs/component.hpp"

namespace engine::physics {

// Static bodies never move; kinematic bodies go where their `Transform` puts them and push
// dynamic bodies out of the way; dynamic bodies move under gravity and contacts, and the
// physics step writes their `Transform`.
enum class RigidBody : std::uint8_t { Dynamic, Static, Kinematic };

// How the coefficients of two touching bodies make the contact's. When the two bodies ask for
// different rules, the later one in this list wins.
enum class CoefficientCombine : std::uint8_t { Average, Min, Multiply, Max };

float combine_coefficients(float a, CoefficientCombine rule_a, float b, CoefficientCombine rule_b);

// The physics engine has one friction coefficient per contact, which takes the dynamic one;
// `static_coefficient` is kept for readers of the component.
struct Friction {
  float dynamic_coefficient = 0.5f;
  float static_coefficient = 0.5f;
  CoefficientCombine combine = CoefficientCombine::Average;
  friend bool operator==(const Friction&, const Friction&) = default;
};

struct Restitution {
  float coefficient = 0.0f;
  CoefficientCombine combine = CoefficientCombine::Average;
  friend bool operator==(const Restitution&, const Restitution&) = default;
};

// Of a dynamic body; 1 when absent. The rotational inertia follows from the collider.
struct Mass {
  float value = 1.0f;
};

// Of dynamic bodies, in world units per second: read after each step, and a value set by the
// game replaces the body's. Added to dynamic bodies that lack them.
struct LinearVelocity {
  glm::vec3 value{0.0f};
  friend bool operator==(const LinearVelocity&, const LinearVelocity&) = default;
};
struct AngularVelocity {
  glm::vec3 value{0.0f};  // radians per second about each axis
  friend bool operator==(const AngularVelocity&, const AngularVelocity&) = default;
};

inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

// Two bodies meet when each one's memberships share a bit with the other one's filters. Ray and
// shape casts see bodies whose memberships share a bit with their filter's mask.
struct CollisionLayers {
  std::uint32_t memberships = 1;
  std::uint32_t filters = kAllLayers;
  friend bool operator==(const CollisionLayers&, const CollisionLayers&) = default;
};

// Marker: contacts of this body send `CollisionStarted` and `CollisionEnded`. Without it on
// either body a contact sends nothing, and static or kinematic bodies are not even tested
// against each other. Switched on and off for every body at once (by a sound setting, say), so it
// sits in a sparse set and toggling it moves none of the body's other components.
struct CollisionEventsEnabled {
  static constexpr auto storage = StorageKind::SparseSet;
};

// Resource: the acceleration of every dynamic body.
struct Gravity {
  glm::vec3 value{0.0f, -9.81f, 0.0f};
  friend bool operator==(const Gravity&, const Gravity&) = default;
};

}  // namespace engine::physics
