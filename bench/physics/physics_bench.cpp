// One fixed step of the game's busiest physics load, through our layer and through a plain
// Bullet loop doing the same work: a 100 m ground with 200 static boxes, 1000 kinematic world
// objects moved every step, 32 player capsules each casting forward and down, and 200 ray
// casts. Prints the median time per step of both and their ratio (our overhead).

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/app/app.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_plugin.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/transform/transform.hpp"

namespace {

// The two counts after the warm-up multiply: 7 blocks of 120 steps give 840 measured steps for
// each side, which at 1/60 s is 14 s of simulated motion.
constexpr int kStaticBoxes = 200;
constexpr int kMovers = 1000;
constexpr int kCapsules = 32;
constexpr int kRays = 200;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kWarmup = 30;
constexpr int kStepsPerBlock = 120;
constexpr int kBlocks = 7;

struct Placement {
  glm::vec3 position;
  glm::quat rotation;
  glm::vec3 half_extents;
};

// Something that circles a centre: a world object carried about, or a walking player.
struct Orbit {
  glm::vec3 centre;
  float radius;
  float speed;  // radians per second
  float phase;
  // The circle lies flat, so the height stays at centre.y. Radius 2, speed 1 and phase 0 give
  // centre + (2, 0, 0) at time 0.
  glm::vec3 at(float time) const {
    float angle = phase + speed * time;
    return centre + glm::vec3(std::cos(angle), 0.0f, std::sin(angle)) * radius;
  }
  // Unit tangent of the circle: the derivative of `at` without its factor radius * speed. It
  // points along the motion as long as the speed is positive, which make_scene's ranges ensure.
  glm::vec3 heading(float time) const {
    float angle = phase + speed * time;
    return glm::vec3(-std::sin(angle), 0.0f, std::cos(angle));
  }
};

// The direction has to be of unit length, because the plain loop multiplies it by kRayLength to
// find the ray's end.
struct Ray {
  glm::vec3 origin;
  glm::vec3 direction;
};

// Entry i of movers and of mover_sizes describe the same object. Both worlds keep pointing at the
// one Scene while they step, so it must outlive them and stay unchanged.
struct Scene {
  std::vector<Placement> statics;
  std::vector<Orbit> movers;
  std::vector<glm::vec3> mover_sizes;
  std::vector<Orbit> capsules;
  std::vector<Ray> rays;
};

Scene make_scene() {
  // A fixed seed repeats the same layout from run to run, so timings of different runs can be
  // compared.
  std::mt19937 random(7);
  auto uniform = [&](float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
  };
  Scene scene;
  for (int i = 0; i < kStaticBoxes; ++i) {
    glm::vec3 half(uniform(0.5f, 3), uniform(0.5f, 3), uniform(0.5f, 3));
    // The centre is as high as the half height, so each box stands on the ground at y = 0: a half
    // height of 2 spans 0 to 4. Turning about the vertical axis alone keeps the base flat.
    scene.statics.push_back({{uniform(-45, 45), half.y, uniform(-45, 45)},
                             glm::angleAxis(uniform(0, 6.28f), glm::vec3(0, 1, 0)),
                             half});
  }
  for (int i = 0; i < kMovers; ++i) {
    scene.movers.push_back({{uniform(-40, 40), uniform(0.5f, 6), uniform(-40, 40)},
                            uniform(1, 5),
                            uniform(0.2f, 1.5f),
                            uniform(0, 6.28f)});
    scene.mover_sizes.emplace_back(uniform(0.2f, 0.6f), uniform(0.2f, 0.6f), uniform(0.2f, 0.6f));
  }
  for (int i = 0; i < kCapsules; ++i) {
    // 1.25 is the capsule's half height plus its radius, 0.9 + 0.35, so its lowest point just
    // touches the ground. Change it together with those constants.
    scene.capsules.push_back({{uniform(-30, 30), 1.25f, uniform(-30, 30)},
                              uniform(3, 10),
                              uniform(0.5f, 1.0f),
                              uniform(0, 6.28f)});
  }
  for (int i = 0; i < kRays; ++i) {
    // The y part is at most -0.1, so the vector is never zero and can be normalised, and every ray
    // slopes down. The flattest, (1, -0.1, 1), falls only about 3.5 m over 50 m, so a ray starting
    // at 10 m can miss the ground.
    glm::vec3 direction(uniform(-1, 1), uniform(-1, -0.1f), uniform(-1, 1));
    scene.rays.push_back(
        {{uniform(-45, 45), uniform(2, 10), uniform(-45, 45)}, glm::normalize(direction)});
  }
  return scene;
}

constexpr float kRayLength = 50.0f;
constexpr float kCapsuleRadius = 0.35f;
constexpr float kCapsuleHalfHeight = 0.9f;
// The distance covered in one step at 10 m/s, about 0.167 m. That is also the fastest walker
// make_scene can produce: radius 10 at 1 radian per second.
constexpr float kWalk = 10.0f * kStep;

// Keeps the optimiser from dropping results that are never read.
void consume(float value) {
  // The empty statement claims to read the value and to touch memory, so the compiler must compute
  // the sum and hence run the casts behind it.
  asm volatile("" : : "r"(value) : "memory");
}

// Milliseconds per step over one block of steps.
template <class StepFn>
double block_ms(StepFn&& step) {
  // One pair of clock readings spans the whole block, so the cost of reading the clock is spread
  // over 120 steps.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kStepsPerBlock; ++i) step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
             .count() /
         kStepsPerBlock;
}

// Sorts its own copy, so the caller's order survives. The list must not be empty; seven blocks
// give index 3, the true middle.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// ---- through our layer ----

struct Mover {
  Orbit orbit;
};
// Holds the same data as Mover but is a type of its own, so that a query can pick out the
// capsules, which cast, from the objects, which only move.
struct Walker {
  Orbit orbit;
};
struct BenchState {
  const Scene* scene = nullptr;
  float time = 0.0f;
  // Built once and reused by every cast, like the single capsule shape of the plain loop.
  engine::physics::Collider capsule =
      engine::physics::Collider::capsule(kCapsuleRadius, kCapsuleHalfHeight);
};

void move_bodies(engine::World& world) {
  auto& state = world.resource_mut<BenchState>().bypass_change_detection();
  // Time advances before anything is placed, as in PlainBullet::step, so both worlds put their
  // bodies at the same spots in the same step.
  state.time += kStep;
  world.query<engine::Transform, const Mover>().for_each(
      [&](engine::Mut<engine::Transform> transform, const Mover& mover) {
        transform->translation = mover.orbit.at(state.time);
      });
  world.query<engine::Transform, const Walker>().for_each(
      [&](engine::Mut<engine::Transform> transform, const Walker& walker) {
        transform->translation = walker.orbit.at(state.time);
      });
}

// Relies on move_bodies having run in this step: the transforms and state.time must belong to the
// same moment for the heading to match the position.
void cast_queries(engine::World& world) {
  const auto& state = world.resource<BenchState>();
  const auto& physics = world.resource<engine::physics::PhysicsWorld>();
  float sum = 0;
  for (auto [entity, transform, walker] :
       world.query<engine::Entity, const engine::Transform, const Walker>()) {
    engine::physics::QueryFilter filter;
    // The sweep starts exactly where the walker's own capsule is, so without this it would find
    // itself.
    filter.exclude(entity);
    // glm takes w first, so this is the identity rotation.
    glm::quat upright(1, 0, 0, 0);
    if (auto hit = physics.cast_shape(state.capsule, transform.translation, upright,
                                      walker.orbit.heading(state.time), kWalk, filter)) {
      sum += hit->distance;
    }
    // The second cast looks 0.2 m down, as a character's ground check would.
    if (auto hit = physics.cast_shape(state.capsule, transform.translation, upright, {0, -1, 0},
                                      0.2f, filter)) {
      sum += hit->distance;
    }
  }
  for (const Ray& ray : state.scene->rays) {
    if (auto hit = physics.cast_ray(ray.origin, ray.direction, kRayLength, false)) {
      sum += hit->distance;
    }
  }
  consume(sum);
}

class OurLayer {
 public:
  explicit OurLayer(const Scene& scene);
  void step() { app.update(); }

 private:
  engine::App app;
};

OurLayer::OurLayer(const Scene& scene) {
  using namespace engine::physics;
  app.add_plugins(PhysicsPlugin{});
  app.insert_resource(engine::FixedTime::from_hz(60.0));
  app.insert_resource(Gravity{{0, -15.24f, 0}});
  // Each update is told that exactly one fixed timestep has passed, so step() does one fixed step
  // however long the real one took. FixedTime must already be inserted, as its timestep is read
  // here.
  app.world().resource_mut<engine::TimeUpdateStrategy>()->manual =
      app.world().resource<engine::FixedTime>().timestep;
  app.insert_resource(BenchState{&scene});
  // The chain fixes the order: casts come after the moves they depend on.
  app.add_systems(engine::FixedUpdate, engine::chain<move_bodies, cast_queries>());
  auto& world = app.world();
  world.spawn(RigidBody::Static, Collider::half_space(), engine::Transform{});
  for (const auto& s : scene.statics) {
    engine::Transform transform = engine::Transform::from_translation(s.position);
    transform.rotation = s.rotation;
    world.spawn(RigidBody::Static, Collider::cuboid(s.half_extents), transform);
  }
  for (int i = 0; i < kMovers; ++i) {
    world.spawn(RigidBody::Kinematic, Collider::cuboid(scene.mover_sizes[i]),
                engine::Transform::from_translation(scene.movers[i].at(0)), Mover{scene.movers[i]});
  }
  for (const auto& orbit : scene.capsules) {
    world.spawn(RigidBody::Kinematic, Collider::capsule(kCapsuleRadius, kCapsuleHalfHeight),
                engine::Transform::from_translation(orbit.at(0)), Walker{orbit});
  }
}

// ---- a plain Bullet loop ----

// A sweep that skips the caster's own body, as the character controller's would.
struct SkipSelf final : btCollisionWorld::ClosestConvexResultCallback {
  SkipSelf(const btVector3& from, const btVector3& to, const btCollisionObject* self)
      : ClosestConvexResultCallback(from, to), self(self) {}
  // Compares the proxy's owner with the caster first, then leaves the usual group and mask test to
  // the base class.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return proxy->m_clientObject != self && ClosestConvexResultCallback::needsCollision(proxy);
  }
  const btCollisionObject* self;
};

btVector3 vec(glm::vec3 v) {
  return btVector3(v.x, v.y, v.z);
}

class PlainBullet {
 public:
  explicit PlainBullet(const Scene& scene);
  // Members die in reverse order, so bodies_ goes before world_. Without this loop the world's
  // destructor would walk pointers to freed bodies.
  ~PlainBullet() {
    for (auto& body : bodies_) world_.removeRigidBody(body.get());
  }
  void step();

 private:
  btRigidBody* add(btCollisionShape* shape, const btTransform& transform, bool kinematic);

  const Scene& scene_;
  // The declaration order matters from here on: the dispatcher uses the configuration, and the
  // world uses all four objects above it, so they must be built before it and destroyed after it.
  btDefaultCollisionConfiguration configuration_;
  btCollisionDispatcher dispatcher_{&configuration_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &configuration_};
  // Bullet wants the full distance between the two sphere centres, hence twice the half height:
  // 1.8 m, or 2.5 m with both caps. All walkers and their sweeps share this shape.
  btCapsuleShape capsule_{kCapsuleRadius, 2 * kCapsuleHalfHeight};
  // Declared before bodies_, so the shapes outlive the bodies that point to them.
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  // Borrowed from bodies_. They stay valid when that vector grows, because only the owning
  // pointers move. Index i matches the scene's orbit i.
  std::vector<btRigidBody*> movers_, walkers_;
  float time_ = 0;
};

btRigidBody* PlainBullet::add(btCollisionShape* shape, const btTransform& transform,
                              bool kinematic) {
  // Zero mass makes the body immovable for the solver; the kinematic flag below is added for
  // bodies that step() places by hand.
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
  info.m_startWorldTransform = transform;
  auto body = std::make_unique<btRigidBody>(info);
  if (kinematic) {
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // Keeps the body active. As the constructor turns off the forced update of all bounding boxes,
    // a step refreshes only those of active bodies, and a sleeping mover would leave a stale box
    // behind.
    body->setActivationState(DISABLE_DEACTIVATION);
  }
  world_.addRigidBody(body.get());
  bodies_.push_back(std::move(body));
  return bodies_.back().get();
}

PlainBullet::PlainBullet(const Scene& scene) : scene_(scene) {
  configuration_.setPlaneConvexMultipointIterations();
  world_.setForceUpdateAllAabbs(false);
  world_.setGravity(btVector3(0, -15.24f, 0));
  shapes_.push_back(std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0));
  add(shapes_.back().get(), btTransform::getIdentity(), false);
  for (const auto& s : scene.statics) {
    shapes_.push_back(std::make_unique<btBoxShape>(vec(s.half_extents)));
    glm::quat q = s.rotation;
    // Bullet's quaternion takes w last, unlike glm's constructor.
    add(shapes_.back().get(), btTransform(btQuaternion(q.x, q.y, q.z, q.w), vec(s.position)),
        false);
  }
  for (int i = 0; i < kMovers; ++i) {
    shapes_.push_back(std::make_unique<btBoxShape>(vec(scene.mover_sizes[i])));
    movers_.push_back(add(shapes_.back().get(),
                          btTransform(btQuaternion::getIdentity(), vec(scene.movers[i].at(0))),
                          true));
  }
  for (const auto& orbit : scene.capsules) {
    walkers_.push_back(
        add(&capsule_, btTransform(btQuaternion::getIdentity(), vec(orbit.at(0))), true));
  }
}

void PlainBullet::step() {
  time_ += kStep;
  for (int i = 0; i < kMovers; ++i) {
    movers_[i]->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), vec(scene_.movers[i].at(time_))));
  }
  for (int i = 0; i < kCapsules; ++i) {
    walkers_[i]->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), vec(scene_.capsules[i].at(time_))));
  }
  float sum = 0;
  for (int i = 0; i < kCapsules; ++i) {
    const btTransform& from = walkers_[i]->getWorldTransform();
    for (auto [direction, length] : {std::pair{vec(scene_.capsules[i].heading(time_)), kWalk},
                                     std::pair{btVector3(0, -1, 0), 0.2f}}) {
      btTransform to = from;
      to.setOrigin(from.getOrigin() + direction * length);
      SkipSelf callback(from.getOrigin(), to.getOrigin(), walkers_[i]);
      world_.convexSweepTest(&capsule_, from, to, callback);
      // The fraction runs from 0 to 1 along the sweep, so it is scaled to metres: 0.5 of the 0.2 m
      // ground check is 0.1 m.
      if (callback.hasHit()) sum += callback.m_closestHitFraction * length;
    }
  }
  for (const Ray& ray : scene_.rays) {
    btVector3 from = vec(ray.origin), to = vec(ray.origin + ray.direction * kRayLength);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    world_.rayTest(from, to, callback);
    if (callback.hasHit()) sum += callback.m_closestHitFraction * kRayLength;
  }
  consume(sum);
  // Zero substeps makes Bullet take exactly one step of the given length. With a substep limit it
  // would accumulate time against its own fixed step, and rounding could skip a step.
  world_.stepSimulation(kStep, 0);
}

}  // namespace

// Blocks of the two alternate, so a busy moment of the machine falls on both alike.
int main() {
  Scene scene = make_scene();
  PlainBullet plain_world(scene);
  OurLayer our_world(scene);
  // Both worlds take equally many steps here and in every block, so their clocks stay equal and
  // each pair of blocks covers the same stretch of motion.
  for (int i = 0; i < kWarmup; ++i) {
    plain_world.step();
    our_world.step();
  }
  std::vector<double> plain_blocks, our_blocks, ratios;
  for (int block = 0; block < kBlocks; ++block) {
    plain_blocks.push_back(block_ms([&] { plain_world.step(); }));
    our_blocks.push_back(block_ms([&] { our_world.step(); }));
    // Compares neighbouring blocks only. The median of these ratios is less swayed by a load that
    // drifts than the ratio of the two medians, and the two can differ slightly.
    ratios.push_back(our_blocks.back() / plain_blocks.back());
  }
  double plain = median(plain_blocks);
  double ours = median(our_blocks);
  fmt::print(
      "physics step ({} kinematic objects moved, {} capsules casting twice, {} rays, {} static "
      "boxes): ours {:.3f} ms, plain Bullet {:.3f} ms\n",
      kMovers, kCapsules, kRays, kStaticBoxes, ours, plain);
  fmt::print("ours/plain ratio {:.2f}\n", median(ratios));
  return 0;
}
