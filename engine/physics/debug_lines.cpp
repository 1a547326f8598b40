/*
 * Turns each body's collision shape into coloured line segments by running the physics engine's
 * own debug drawing against a collector. One collector is kept and reused between calls: each call
 * points it at a local list, sets a colour before each body is drawn, and detaches the list before
 * returning.
 */
#include "engine/physics/debug_lines.hpp"

#include "engine/physics/physics_world_impl.hpp"

namespace engine::physics {

namespace {

// Static green, kinematic blue, dynamic orange, resting dynamic grey.
glm::vec4 color_of(const Body& body) {
  switch (body.kind) {
    case RigidBody::Static:
      return {0.3f, 0.9f, 0.3f, 1.0f};
    case RigidBody::Kinematic:
      return {0.3f, 0.6f, 1.0f, 1.0f};
    case RigidBody::Dynamic:
      break;
  }
  // Only dynamic bodies get here, so a static or kinematic body keeps its colour whatever its
  // activation state.
  return body.native->isActive() ? glm::vec4(1.0f, 0.6f, 0.2f, 1.0f)
                                 : glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
}

// Collects what the engine draws.
class LineCollector final : public btIDebugDraw {
 public:
  void set_target(std::vector<DebugLine>* lines) { lines_ = lines; }
  void set_color(glm::vec4 color) { color_ = color; }

  // The engine's own colour is ignored in favour of the one set for the body; a target must be set
  // before a line arrives.
  void drawLine(const btVector3& from, const btVector3& to, const btVector3&) override {
    lines_->push_back(DebugLine{detail::to_glm(from), detail::to_glm(to), color_});
  }
  void drawContactPoint(const btVector3&, const btVector3&, btScalar, int,
                        const btVector3&) override {}
  void reportErrorWarning(const char*) override {}
  void draw3dText(const btVector3&, const char*) override {}
  void setDebugMode(int) override {}
  int getDebugMode() const override { return DBG_DrawWireframe; }

 private:
  std::vector<DebugLine>* lines_ = nullptr;
  glm::vec4 color_{1.0f};
};

}  // namespace

std::vector<DebugLine> PhysicsWorld::debug_lines() const {
  std::vector<DebugLine> lines;
  // The engine draws through the world's drawer, which must outlive the call.
  if (!impl_->debug_drawer) {
    impl_->debug_drawer = std::make_unique<LineCollector>();
    impl_->world.setDebugDrawer(impl_->debug_drawer.get());
  }
  auto& collector = static_cast<LineCollector&>(*impl_->debug_drawer);
  collector.set_target(&lines);
  impl_->bodies.for_each([&](const Body& body) {
    collector.set_color(color_of(body));
    impl_->world.debugDrawObject(body.native->getWorldTransform(), body.native->getCollisionShape(),
                                 btVector3(1, 1, 1));
  });
  // The list leaves with the caller while the collector stays, so the collector must not keep its
  // address.
  collector.set_target(nullptr);
  return lines;
}

}  // namespace engine::physics
