#pragma once
// Collide and slide: a shape moved through the world by shape casts, stopping a skin's width
// short of what it meets and sliding along it, and pushed out of what it overlaps. The
// character controller moves with it; so can anything else kinematic.

#include <functional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/physics/physics_world.hpp"

namespace engine::physics {

struct MoveAndSlideConfig {
  int slide_iterations = 4;  // casts per move
  int depenetration_iterations = 16;
  float max_depenetration_error = 0.0001f;  // solving stops once every overlap is this small
  // Overlaps deeper than this are taken for a broken contact and left alone.
  float penetration_rejection_threshold = 0.5f;
  float skin_width = 0.0075f;  // gap kept to every surface
  // Contact planes whose normals' dot product is above this count as one.
  float plane_similarity = 0.9961947f;
  int max_planes = 20;
  std::vector<glm::vec3> planes;  // unit normals that constrain every move
};

// The planes a move has met, similar ones merged.
class ContactPlanes {
 public:
  ContactPlanes() = default;
  explicit ContactPlanes(const MoveAndSlideConfig& config) { reset(config); }
  // Leaves only the config's preset planes; the storage is kept.
  void reset(const MoveAndSlideConfig& config);
  void add(glm::vec3 normal);
  // The vector nearest to `v` that goes into no plane: `v` itself, or slid along one plane, or
  // along the crease of two; zero when boxed in.
  glm::vec3 project(glm::vec3 v) const;
  const std::vector<glm::vec3>& normals() const { return normals_; }

 private:
  float similarity_ = 1.0f;
  size_t limit_ = 0;
  std::vector<glm::vec3> normals_;
};

// The shape being moved.
struct SlideShape {
  Collider collider;
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  QueryFilter filter;
};

struct SlideHit {
  CastHit hit;
  glm::vec3 position;  // where the shape stood when it met the surface
};

// A move's outcome. Moves write into a result the caller keeps, reusing its lists, so a shape
// moved every step allocates nothing once they have grown to the most a move meets.
struct SlideResult {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};  // the velocity given, slid along the planes met
  std::vector<SlideHit> hits;
  ContactPlanes planes;  // the planes met
};

// The plane a hit surface gives the move to slide along; its normal when not given.
using SlidePlane = std::function<glm::vec3(const CastHit&)>;

// Moves `shape` from `position` by `motion`; the move is written into `result`.
void move_and_slide(const PhysicsWorld& world, const SlideShape& shape, glm::vec3 position,
                    glm::vec3 motion, glm::vec3 velocity, const MoveAndSlideConfig& config,
                    SlideResult& result, const SlidePlane& plane = {});

// The smallest push that takes `shape` at `position` out of what it overlaps (within the
// config's iterations and error), or zero. `contacts` holds the overlaps while solving; kept by
// the caller for the same reason as a slide's result.
glm::vec3 depenetration(const PhysicsWorld& world, const SlideShape& shape, glm::vec3 position,
                        const MoveAndSlideConfig& config, std::vector<ShapeContact>& contacts);

// How far along `direction` the shape can go before it is a skin's width from the surface of
// `hit`, a cast's first hit.
float travel_before(const CastHit& hit, glm::vec3 direction, float skin_width);

}  // namespace engine::physics
