#include "engine/physics/character_step.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>

namespace engine::physics {
namespace {

constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr glm::vec3 kDown{0.0f, -1.0f, 0.0f};
// Where a capsule rests on an edge, the face under it is looked for this far beside the contact
// (past the rounding of the edge), within this height of it.
constexpr float kEdgeNudge = 0.05f;
constexpr float kEdgeReach = 0.06f;
// Progress smaller than this does not count.
constexpr float kMinProgress = 1e-4f;

struct Ground {
  glm::vec3 normal;
  float distance;  // straight down to where the shape would touch
};

glm::vec3 horizontal(glm::vec3 v) {
  return {v.x, 0.0f, v.z};
}

// One step's view of the character: the world, its shape and its settings.
class Stepper {
 public:
  Stepper(const PhysicsWorld& world, Entity self, const CharacterController& settings,
          const Collider& shape)
      : world_(world), settings_(settings), shape_{shape, glm::quat(1, 0, 0, 0), settings.filter} {
    shape_.filter.exclude(self);
  }

  void set_shape(const Collider& shape) { shape_.collider = shape; }
  const SlideShape& shape() const { return shape_; }
  float skin() const { return settings_.slide.skin_width; }

  bool walkable(glm::vec3 normal) const { return normal.y >= settings_.max_slope_cosine; }

  // Walkable ground within `distance` below the shape at `position`. A shape resting on an
  // edge stands on the face beside the contact, as a box would.
  std::optional<Ground> ground_below(glm::vec3 position, float distance) const {
    auto hit = world_.cast_shape(shape_.collider, position, shape_.rotation, kDown,
                                 distance + skin(), shape_.filter);
    if (!hit) return std::nullopt;
    if (walkable(hit->normal)) return Ground{hit->normal, hit->distance};
    glm::vec3 away = horizontal(hit->point - position);
    float length = glm::length(away);
    if (length < 1e-4f) return std::nullopt;
    glm::vec3 origin = hit->point + away / length * kEdgeNudge;
    origin.y += kEdgeReach;
    auto face = world_.cast_ray(origin, kDown, 2.0f * kEdgeReach, false, shape_.filter);
    if (face && walkable(face->normal)) return Ground{face->normal, hit->distance};
    return std::nullopt;
  }

  // How far the shape can rise from `position`, up to `limit`.
  float room_above(glm::vec3 position, float limit) const {
    auto hit = world_.cast_shape(shape_.collider, position, shape_.rotation, kUp, limit + skin(),
                                 shape_.filter);
    return hit ? std::min(travel_before(*hit, kUp, skin()), limit) : limit;
  }

  void slide(glm::vec3 position, glm::vec3 motion, glm::vec3 velocity, bool grounded,
             SlideResult& result) const {
    // On the ground, what is too steep to walk up is a wall.
    SlidePlane plane = [this, grounded](const CastHit& hit) {
      glm::vec3 normal = hit.normal;
      if (!grounded || walkable(normal) || normal.y <= 0.0f) return normal;
      glm::vec3 flat = horizontal(normal);
      float length = glm::length(flat);
      return length > 1e-4f ? flat / length : normal;
    };
    move_and_slide(world_, shape_, position, motion, velocity, settings_.slide, result, plane);
  }

  // The move over a step in the way, into `moved`: up, across, and down onto walkable ground
  // with room on top; false when there is no such step.
  bool step_over(glm::vec3 position, glm::vec3 motion, glm::vec3 velocity,
                 SlideResult& moved) const {
    glm::vec3 across = horizontal(motion);
    float length = glm::length(across);
    if (length < kMinProgress) return false;
    float lift = room_above(position, settings_.step_height);
    if (lift <= skin()) return false;
    glm::vec3 raised = position + kUp * lift;
    glm::vec3 direction = across / length;
    auto ledge = world_.cast_shape(shape_.collider, raised, shape_.rotation, direction,
                                   settings_.min_ledge_space + skin(), shape_.filter);
    if (ledge && travel_before(*ledge, direction, skin()) < settings_.min_ledge_space) {
      return false;
    }
    slide(raised, across, horizontal(velocity) + kUp * velocity.y, true, moved);
    auto ground = ground_below(moved.position, lift + settings_.ground_detection_distance);
    if (ground) {
      moved.position.y -= ground->distance - skin();
    } else if (!settings_.step_into_air) {
      return false;
    }
    return true;
  }

 private:
  const PhysicsWorld& world_;
  const CharacterController& settings_;
  SlideShape shape_;
};

void apply_friction(glm::vec3& velocity, const CharacterController& settings, float dt) {
  glm::vec3 flat = horizontal(velocity);
  float speed = glm::length(flat);
  if (speed < 1e-4f) {
    velocity.x = velocity.z = 0.0f;
    return;
  }
  float drop = std::max(speed, settings.stop_speed) * settings.friction * dt;
  float scale = std::max(speed - drop, 0.0f) / speed;
  velocity.x *= scale;
  velocity.z *= scale;
}

// Adds speed along `direction` until the velocity's part along it reaches `target`; at most
// `rate * wish * dt` a step.
void accelerate(glm::vec3& velocity, glm::vec3 direction, float target, float wish, float rate,
                float dt) {
  float missing = target - glm::dot(velocity, direction);
  if (missing <= 0.0f) return;
  velocity += direction * std::min(rate * wish * dt, missing);
}

void cap_speed(glm::vec3& velocity, float max_speed) {
  float speed = glm::length(velocity);
  if (speed > max_speed && speed > 0.0f) velocity *= max_speed / speed;
}

// Whether the move was held back by something too steep to walk on (not a ceiling).
bool blocked_by_wall(const Stepper& stepper, const SlideResult& moved, glm::vec3 from,
                     glm::vec3 motion) {
  if (glm::length(horizontal(moved.position - from)) >= glm::length(horizontal(motion)) - 1e-4f) {
    return false;
  }
  return std::any_of(moved.hits.begin(), moved.hits.end(), [&](const SlideHit& hit) {
    return !stepper.walkable(hit.hit.normal) && hit.hit.normal.y > -0.01f;
  });
}

}  // namespace

bool take_capsules(CharacterControllerState& state, const Collider& collider,
                   const CharacterController& settings) {
  const auto* capsule = std::get_if<shape::Capsule>(&collider.shape());
  if (!capsule) return false;
  // The crouched capsule keeps the radius; its straight part shrinks (to nothing at most).
  float half =
      std::clamp(settings.crouched_height / 2.0f - capsule->radius, 0.0f, capsule->half_height);
  state.standing = collider;
  state.crouched =
      half == capsule->half_height ? collider : Collider::capsule(capsule->radius, half);
  return true;
}

float capsule_depth(const Collider& capsule) {
  const auto& shape = std::get<shape::Capsule>(capsule.shape());
  return shape.half_height + shape.radius;
}

void step_character(const PhysicsWorld& world, Entity self, const CharacterController& settings,
                    CharacterControllerState& state, CharacterBody& body,
                    const CharacterInput& input, float dt, StepBuffers& buffers) {
  Stepper stepper(world, self, settings, state.crouching ? *state.crouched : *state.standing);
  glm::vec3& position = body.position;
  glm::vec3& velocity = body.velocity;
  position += depenetration(world, stepper.shape(), position, settings.slide, buffers.contacts);

  // Crouching keeps the feet where they are; standing up needs the room above.
  const float shrink = capsule_depth(*state.standing) - capsule_depth(*state.crouched);
  if (input.crouch && !state.crouching) {
    state.crouching = true;
    position.y -= shrink;
    stepper.set_shape(*state.crouched);
  } else if (!input.crouch && state.crouching &&
             stepper.room_above(position, 2.0f * shrink) >= 2.0f * shrink) {
    state.crouching = false;
    position.y += shrink;
    stepper.set_shape(*state.standing);
  }

  state.coyote_left = state.grounded ? settings.coyote_time : state.coyote_left - dt;
  if (input.jump_pressed) state.jump_buffer_left = settings.jump_buffer;
  bool grounded = state.grounded;
  if (state.jump_buffer_left > 0.0f && (grounded || state.coyote_left > 0.0f)) {
    velocity.y = std::sqrt(2.0f * settings.gravity * settings.jump_height);
    grounded = false;
    state.rising = true;
    state.coyote_left = 0.0f;
    state.jump_buffer_left = 0.0f;
  } else {
    state.jump_buffer_left -= dt;
  }

  const glm::vec3 forward{-std::sin(input.yaw), 0.0f, -std::cos(input.yaw)};
  const glm::vec3 right{std::cos(input.yaw), 0.0f, -std::sin(input.yaw)};
  glm::vec3 wish = right * input.move.x + forward * input.move.y;
  const float amount = std::min(glm::length(wish), 1.0f);
  const glm::vec3 direction = amount > 0.0f ? glm::normalize(wish) : glm::vec3(0.0f);

  glm::vec3 motion;
  if (grounded) {
    const float speed =
        settings.walk_speed * (state.crouching ? settings.crouch_speed_factor : 1.0f) * amount;
    velocity.y = 0.0f;
    apply_friction(velocity, settings, dt);
    accelerate(velocity, direction, speed, speed, settings.ground_acceleration, dt);
    cap_speed(velocity, settings.max_speed);
    // Along the ground, at the speed asked for over it.
    motion = velocity * dt;
    const glm::vec3 n = state.ground_normal;
    motion.y = -(n.x * motion.x + n.z * motion.z) / n.y;
  } else {
    const float speed = settings.air_speed * amount;
    accelerate(velocity, direction, std::min(speed, settings.max_air_speed), speed,
               settings.air_acceleration, dt);
    cap_speed(velocity, settings.max_speed);
    // The exact fall under constant gravity, so a jump peaks at its height.
    motion = velocity * dt - kUp * (0.5f * settings.gravity * dt * dt);
    velocity.y -= settings.gravity * dt;
  }

  stepper.slide(position, motion, velocity, grounded, buffers.moved);
  if ((grounded || settings.step_up_in_air) &&
      blocked_by_wall(stepper, buffers.moved, position, motion) &&
      stepper.step_over(position, motion, velocity, buffers.stepped)) {
    const SlideResult& moved = buffers.moved;
    const SlideResult& stepped = buffers.stepped;
    if (glm::length(horizontal(stepped.position - position)) >
        glm::length(horizontal(moved.position - position)) + kMinProgress) {
      state.stepped += stepped.position.y - moved.position.y;
      std::swap(buffers.moved, buffers.stepped);
    }
  }
  position = buffers.moved.position;
  velocity = buffers.moved.velocity;

  if (state.rising && velocity.y <= 0.0f) state.rising = false;
  std::optional<Ground> ground;
  if (!state.rising && velocity.y <= settings.unground_speed) {
    ground = stepper.ground_below(position, settings.ground_detection_distance);
    if (!ground && grounded) {
      ground = stepper.ground_below(position, settings.step_down_detection_distance);
      if (ground) state.stepped -= ground->distance - stepper.skin();
    }
  }
  state.grounded = ground.has_value();
  if (ground) {
    position.y -= ground->distance - stepper.skin();
    state.ground_normal = ground->normal;
    velocity.y = 0.0f;
  }
}

}  // namespace engine::physics
