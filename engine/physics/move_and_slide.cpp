/*
 * Moves a shape by repeated casts: each pass goes as far as the skin allows, records the plane it
 * met, and bends the leftover motion and the velocity along the planes gathered so far. Passes end
 * when the motion is used up, nothing is hit or the iterations run out, in which case the rest of
 * the motion is dropped. Overlaps are solved separately, as a push that is returned and not
 * applied.
 */
#include "engine/physics/move_and_slide.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace engine::physics {
namespace {

// Motion shorter than this is no motion.
constexpr float kMinMotion = 1e-6f;
// A shape meeting a surface at a grazing angle backs off at most this many skins.
constexpr float kMinApproachCosine = 0.1f;

bool goes_into_none(glm::vec3 v, const std::vector<glm::vec3>& normals) {
  // Grows with the vector's length, so rounding left by a projection does not count as going in:
  // -0.00001 up to length 1, -0.0001 at length 10.
  const float tolerance = -1e-5f * std::max(1.0f, glm::length(v));
  return std::all_of(normals.begin(), normals.end(),
                     [&](glm::vec3 n) { return glm::dot(v, n) >= tolerance; });
}

}  // namespace

void ContactPlanes::reset(const MoveAndSlideConfig& config) {
  similarity_ = config.plane_similarity;
  limit_ = static_cast<size_t>(std::max(config.max_planes, 0));
  normals_.clear();
  // Bounded by the limit: grown there at once rather than in steps over later moves.
  normals_.reserve(limit_);
  for (glm::vec3 normal : config.planes) add(normal);
}

void ContactPlanes::add(glm::vec3 normal) {
  float length = glm::length(normal);
  // Written so that a NaN length is refused along with zero. Once the list is full later planes
  // are ignored, and a limit of zero refuses the presets too.
  if (!(length > 0.0f) || normals_.size() >= limit_) return;
  normal /= length;
  for (glm::vec3 kept : normals_) {
    if (glm::dot(kept, normal) > similarity_) return;
  }
  normals_.push_back(normal);
}

glm::vec3 ContactPlanes::project(glm::vec3 v) const {
  if (goes_into_none(v, normals_)) return v;
  for (glm::vec3 n : normals_) {
    float into = glm::dot(v, n);
    if (into >= 0.0f) continue;
    glm::vec3 along = v - n * into;
    if (goes_into_none(along, normals_)) return along;
  }
  // Reached when sliding along one plane runs into another. With a floor (0, 1, 0) and a wall (-1,
  // 0, 0), v = (1, -1, 2) keeps only its part along their crease, (0, 0, 2).
  for (size_t i = 0; i < normals_.size(); ++i) {
    for (size_t j = i + 1; j < normals_.size(); ++j) {
      glm::vec3 crease = glm::cross(normals_[i], normals_[j]);
      float length = glm::length(crease);
      if (length < 1e-6f) continue;
      crease /= length;
      glm::vec3 along = crease * glm::dot(v, crease);
      if (goes_into_none(along, normals_)) return along;
    }
  }
  return glm::vec3(0.0f);
}

float travel_before(const CastHit& hit, glm::vec3 direction, float skin_width) {
  // At a slant the shape must stop earlier to keep its gap: with a skin of 0.01 a head-on hit
  // backs off 0.01, a cosine of 0.5 gives 0.02, and the lower bound caps it at 0.1.
  float approach = std::max(-glm::dot(direction, hit.normal), kMinApproachCosine);
  return std::max(hit.distance - skin_width / approach, 0.0f);
}

void move_and_slide(const PhysicsWorld& world, const SlideShape& shape, glm::vec3 position,
                    glm::vec3 motion, glm::vec3 velocity, const MoveAndSlideConfig& config,
                    SlideResult& result, const SlidePlane& plane) {
  ContactPlanes& planes = result.planes;
  planes.reset(config);
  result.position = position;
  result.velocity = planes.project(velocity);
  result.hits.clear();
  result.hits.reserve(static_cast<size_t>(std::max(config.slide_iterations, 0)));
  glm::vec3 remaining = planes.project(motion);
  for (int i = 0; i < config.slide_iterations; ++i) {
    float length = glm::length(remaining);
    if (length < kMinMotion) break;
    glm::vec3 direction = remaining / length;
    // The cast reaches a skin further than the motion, so a surface just past its end still
    // shortens the move.
    auto hit = world.cast_shape(shape.collider, result.position, shape.rotation, direction,
                                length + config.skin_width, shape.filter);
    if (!hit) {
      result.position += remaining;
      break;
    }
    float travel = std::min(travel_before(*hit, direction, config.skin_width), length);
    result.position += direction * travel;
    remaining = direction * (length - travel);
    result.hits.push_back({*hit, result.position});
    planes.add(plane ? plane(*hit) : hit->normal);
    remaining = planes.project(remaining);
    result.velocity = planes.project(result.velocity);
  }
}

glm::vec3 depenetration(const PhysicsWorld& world, const SlideShape& shape, glm::vec3 position,
                        const MoveAndSlideConfig& config, std::vector<ShapeContact>& contacts) {
  world.shape_contacts(shape.collider, position, shape.rotation, shape.filter, 0.0f, contacts);
  std::erase_if(contacts, [&](const ShapeContact& contact) {
    return !(contact.depth > 0.0f) || contact.depth > config.penetration_rejection_threshold;
  });
  glm::vec3 push(0.0f);
  if (contacts.empty()) return push;
  // Each contact wants the push to reach its depth (and a skin past it) along its normal;
  // meeting them one after another converges on a push that satisfies them all.
  for (int i = 0; i < config.depenetration_iterations; ++i) {
    float worst = 0.0f;
    for (const ShapeContact& contact : contacts) {
      // Only what the push still lacks along this normal is added, so contacts facing the same way
      // do not add up: depths 0.1 and 0.05 with a skin of 0.0075 give 0.1075.
      float error = contact.depth + config.skin_width - glm::dot(push, contact.normal);
      if (error <= 0.0f) continue;
      push += contact.normal * error;
      worst = std::max(worst, error);
    }
    if (worst <= config.max_depenetration_error) break;
  }
  return push;
}

}  // namespace engine::physics
