// 32 characters walking circles through a reference world (a ground, low and tall blocks, ramps)
// for 600 fixed steps, jumping every two seconds: our character controller against Bullet's
// btKinematicCharacterController doing the same walk in the same world. Each side's whole fixed
// step (controllers and physics step) is timed; prints the time per controller step of both
// and their ratio, the fastest of three runs each.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include "engine/app/app.hpp"
#include "engine/input/input_action_plugin.hpp"
#include "engine/physics/character_controller.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_plugin.hpp"
#include "engine/transform/transform.hpp"
#include "engine/transform/yaw_pitch_roll.hpp"

namespace {

constexpr int kCharacters = 32;
constexpr int kSteps = 600;
constexpr int kRuns = 3;
// In steps: 120 at 60 per second is two seconds, which gives five jumps in a 600-step walk.
constexpr int kJumpEvery = 120;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kWalkSpeed = 10.0f;
constexpr float kRadius = 0.35f;
constexpr float kHalfHeight = 0.9f;
constexpr float kJumpHeight = 1.5f;
// Gravity and jump height reach only Bullet; our side runs on the defaults of CharacterController,
// so changing them here alters one side alone.
constexpr float kGravity = 20.3f;

struct Block {
  glm::vec3 centre;
  glm::vec3 half;
  glm::quat rotation;
};

// A walker's circle: it faces along the circle and turns at the rate the walk needs.
struct Circle {
  // Where the walker is dropped, not the centre of its circle.
  glm::vec3 start;
  float radius;
  float phase;
  // Turn rate is speed over radius: 10 m/s on a 5 m circle is 2 rad/s. Both sides take their
  // heading from here, so they steer alike.
  float yaw(float time) const { return phase + kWalkSpeed / radius * time; }
};

struct World {
  std::vector<Block> blocks;
  std::vector<Circle> walkers;
};

// The fixed seed gives a build the same world on each run. All values come from one generator in
// sequence, so adding, removing or moving a draw changes everything after it and makes old figures
// incomparable.
World reference_world() {
  std::mt19937 random(11);
  auto uniform = [&](float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
  };
  World world;
  auto turned = [&] { return glm::angleAxis(uniform(0, 6.28f), glm::vec3(0, 1, 0)); };
  for (int i = 0; i < 120; ++i) {  // steps a character can climb
    // Half extents, so these stand 0.2 to 0.9 m tall; using half.y as the centre's height rests
    // them on the ground.
    glm::vec3 half(uniform(0.5f, 2.5f), uniform(0.1f, 0.45f), uniform(0.5f, 2.5f));
    world.blocks.push_back({{uniform(-40, 40), half.y, uniform(-40, 40)}, half, turned()});
  }
  for (int i = 0; i < 60; ++i) {  // walls
    glm::vec3 half(uniform(0.2f, 3), uniform(1, 3), uniform(0.2f, 3));
    world.blocks.push_back({{uniform(-40, 40), half.y, uniform(-40, 40)}, half, turned()});
  }
  for (int i = 0; i < 12; ++i) {  // ramps of 10 to 35 degrees
    // The right-hand rotation applies first: the slab is tilted about its own x axis, then turned
    // about the vertical. Its centre lies at ground level, so one end is buried and the other
    // rises as a ramp.
    glm::quat tilt = turned() * glm::angleAxis(glm::radians(uniform(10, 35)), glm::vec3(1, 0, 0));
    world.blocks.push_back({{uniform(-40, 40), 0.0f, uniform(-40, 40)}, {2, 0.5f, 6}, tilt});
  }
  for (int i = 0; i < kCharacters; ++i) {
    // Walkers start 6 m up and fall before they walk. Circles of 4 to 15 m mean turn rates of 2.5
    // down to about 0.67 rad/s.
    world.walkers.push_back(
        {{uniform(-30, 30), 6.0f, uniform(-30, 30)}, uniform(4, 15), uniform(0, 6.28f)});
  }
  return world;
}

// ---- ours ----

struct WalkerInput {};
struct Walker {
  Circle circle;
};

// Walks the characters through the engine's plugins. There is one keyboard for the whole app, so a
// single key press drives every walker, and only the rotation is set for each one.
class Ours {
 public:
  explicit Ours(const World& world) {
    using namespace engine::physics;
    using namespace engine::input;
    app_.add_plugins(PhysicsPlugin{}, InputActionPlugin{}, CharacterControllerPlugin{});
    // One sixtieth of a second in whole nanoseconds, matching kStep. The schedules are run by
    // hand, so the step does not depend on the wall clock.
    app_.insert_resource(engine::Time{std::chrono::nanoseconds(16'666'667), {}});
    register_input_context<WalkerInput>(app_, [](engine::Commands& commands, engine::Entity e) {
      spawn_action<WalkerInput, CharacterMove>(
          commands, e,
          {.type = ActionValueType::Axis2d,
           .bindings = {KeyAxes{KeyCode::KeyW, KeyCode::KeyS, KeyCode::KeyA, KeyCode::KeyD}}});
      spawn_action<WalkerInput, CharacterJump>(commands, e, {.bindings = {KeyCode::Space}});
      spawn_action<WalkerInput, CharacterCrouch>(commands, e, {.bindings = {KeyCode::ControlLeft}});
    });
    auto& w = app_.world();
    w.spawn(RigidBody::Static, Collider::half_space(), engine::Transform{});
    for (const Block& block : world.blocks) {
      engine::Transform transform = engine::Transform::from_translation(block.centre);
      transform.rotation = block.rotation;
      w.spawn(RigidBody::Static, Collider::cuboid(block.half), transform);
    }
    CharacterController settings;
    for (const Circle& circle : world.walkers) {
      w.spawn(engine::Transform::from_translation(circle.start), RigidBody::Kinematic,
              Collider::capsule(kRadius, kHalfHeight), settings, WalkerInput{}, Walker{circle});
    }
    w.flush();
    // Held for the whole walk: step() releases only Space.
    keys().press(KeyCode::KeyW);
  }

  void step() {
    time_ += kStep;
    auto& world = app_.world();
    world.query<engine::Transform, const Walker>().for_each(
        [&](engine::Mut<engine::Transform> transform, const Walker& walker) {
          transform->rotation = engine::from_yaw_pitch_roll(walker.circle.yaw(time_), 0.0f);
        });
    // True at steps 60, 180, 300 and so on. Starting half a period in leaves a second for the
    // opening fall.
    if (++steps_ % kJumpEvery == kJumpEvery / 2) keys().press(engine::input::KeyCode::Space);
    for (const auto* label : {&engine::PreUpdate, &engine::FixedFirst, &engine::FixedUpdate,
                              &engine::FixedPostUpdate}) {
      app_.run_schedule(*label);
    }
    // Done after the schedules have seen the key, so Space is down for exactly one step and the
    // next jump is a fresh press.
    keys().clear();
    keys().release(engine::input::KeyCode::Space);
  }

  int grounded() {
    int count = 0;
    for (auto [state] : app_.world().query<const engine::physics::CharacterControllerState>()) {
      count += state.grounded;
    }
    return count;
  }

 private:
  engine::input::ButtonInput<engine::input::KeyCode>& keys() {
    return app_.world()
        .resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>()
        .bypass_change_detection();
  }

  engine::App app_;
  float time_ = 0.0f;
  int steps_ = 0;
};

// ---- Bullet's ----

btVector3 vec(glm::vec3 v) {
  return {v.x, v.y, v.z};
}

// The same walk in a Bullet world. Bullet keeps raw pointers to what it is given, so this class
// owns the shapes, bodies, ghosts and controllers and must keep them alive while the world refers
// to them.
class Theirs {
 public:
  explicit Theirs(const World& world) : walkers_(world.walkers) {
    // Needed for the ghosts' own pair caches to be filled, from which the controllers read their
    // contacts; set before any ghost is added.
    broadphase_.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs_);
    world_.setGravity(btVector3(0, -kGravity, 0));
    add_static(std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0),
               btTransform::getIdentity());
    for (const Block& block : world.blocks) {
      glm::quat q = block.rotation;
      add_static(std::make_unique<btBoxShape>(vec(block.half)),
                 btTransform(btQuaternion(q.x, q.y, q.z, q.w), vec(block.centre)));
    }
    for (const Circle& circle : world.walkers) {
      auto ghost = std::make_unique<btPairCachingGhostObject>();
      ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), vec(circle.start)));
      ghost->setCollisionShape(&capsule_);
      ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
      // The 1.0 is the step height, enough for the tallest climbable block of 0.9 m.
      auto controller = std::make_unique<btKinematicCharacterController>(ghost.get(), &capsule_,
                                                                         1.0f, btVector3(0, 1, 0));
      controller->setGravity(btVector3(0, -kGravity, 0));
      // acos(0.766) is about 40 degrees, so the ramps of 10 to 35 degrees can be walked.
      controller->setMaxSlope(std::acos(0.766f));
      // Launch speed that just reaches the jump height: sqrt(2 * 20.3 * 1.5) is about 7.8 m/s.
      controller->setJumpSpeed(std::sqrt(2.0f * kGravity * kJumpHeight));
      controller->setMaxJumpHeight(kJumpHeight);
      world_.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                btBroadphaseProxy::AllFilter);
      // As an action the controller is updated from within stepSimulation, so its cost falls into
      // the timed step.
      world_.addAction(controller.get());
      ghosts_.push_back(std::move(ghost));
      controllers_.push_back(std::move(controller));
    }
  }
  // The vectors are declared after world_ and so are destroyed before it; everything is taken out
  // first, or the world would be left with dangling pointers.
  ~Theirs() {
    for (auto& controller : controllers_) world_.removeAction(controller.get());
    for (auto& ghost : ghosts_) world_.removeCollisionObject(ghost.get());
    for (auto& body : statics_) world_.removeRigidBody(body.get());
  }

  void step() {
    time_ += kStep;
    const bool jump = ++steps_ % kJumpEvery == kJumpEvery / 2;
    for (size_t i = 0; i < controllers_.size(); ++i) {
      float yaw = walkers_[i].yaw(time_);
      // Yaw 0 faces -Z, and the vector has unit length.
      btVector3 forward(-std::sin(yaw), 0, -std::cos(yaw));
      // Bullet expects the displacement per step here, not a velocity: 10 m/s over 1/60 s is about
      // 0.167 m.
      controllers_[i]->setWalkDirection(forward * kWalkSpeed * kStep);
      if (jump && controllers_[i]->canJump()) controllers_[i]->jump();
    }
    // With 0 substeps Bullet advances by exactly the time given, once, instead of accumulating it
    // into fixed steps of its own.
    world_.stepSimulation(kStep, 0);
  }

  int grounded() {
    return static_cast<int>(std::count_if(controllers_.begin(), controllers_.end(),
                                          [](const auto& c) { return c->onGround(); }));
  }

 private:
  void add_static(std::unique_ptr<btCollisionShape> shape, const btTransform& transform) {
    // Zero mass makes the body static. It points at the shape without owning it, hence shapes_,
    // which is declared before statics_ and so outlives the bodies.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape.get());
    info.m_startWorldTransform = transform;
    statics_.push_back(std::make_unique<btRigidBody>(info));
    world_.addRigidBody(statics_.back().get());
    shapes_.push_back(std::move(shape));
  }

  std::vector<Circle> walkers_;
  btDefaultCollisionConfiguration configuration_;
  btCollisionDispatcher dispatcher_{&configuration_};
  btDbvtBroadphase broadphase_;
  btGhostPairCallback ghost_pairs_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &configuration_};
  // Bullet takes the full distance between the cap centres, whereas our capsule takes half of it.
  // With the caps both are 1.8 + 2 * 0.35 = 2.5 m tall. One shape serves all ghosts.
  btCapsuleShape capsule_{kRadius, 2 * kHalfHeight};
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> statics_;
  std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts_;
  std::vector<std::unique_ptr<btKinematicCharacterController>> controllers_;
  float time_ = 0.0f;
  int steps_ = 0;
};

// Microseconds per controller step over one walk, and how many stood on the ground at its end.
template <class Side>
std::pair<double, int> walk(const World& world) {
  // Building the side, and tearing it down on return, stay outside the timed span.
  Side side(world);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kSteps; ++i) side.step();
  double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  // The divisor is 600 * 32 = 19200, so a walk of 192 ms comes out as 10 us.
  return {us / (kSteps * kCharacters), side.grounded()};
}

}  // namespace

int main() {
  const World world = reference_world();
  double ours = 1e30, theirs = 1e30;
  int ours_grounded = 0, theirs_grounded = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto [o, og] = walk<Ours>(world);
    auto [t, tg] = walk<Theirs>(world);
    ours = std::min(ours, o);
    theirs = std::min(theirs, t);
    // The counts come from the last run, not the fastest; they show whether the walkers ended up
    // standing rather than falling.
    ours_grounded = og;
    theirs_grounded = tg;
  }
  fmt::print(
      "controller step ({} characters, {} steps, {} blocks): ours {:.2f} us, "
      "btKinematicCharacterController {:.2f} us (on the ground at the end: {} and {})\n",
      kCharacters, kSteps, world.blocks.size(), ours, theirs, ours_grounded, theirs_grounded);
  fmt::print("ours/btKinematicCharacterController ratio {:.2f}\n", ours / theirs);
  return 0;
}
