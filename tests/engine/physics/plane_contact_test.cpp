#include <gtest/gtest.h>

#include <memory>

#include <btBulletCollisionCommon.h>

#include "engine/physics/plane_contact.hpp"

namespace {

// A plane and one convex body in a collision world, with the engine's stock multipoint
// plane algorithm or with ours.
struct Scene {
  explicit Scene(bool ours) {
    if (ours) {
      engine::physics::use_plane_contact(dispatcher, convex_plane, plane_convex);
    } else {
      configuration.setPlaneConvexMultipointIterations();  // the dispatcher holds its functions
    }
    plane.setCollisionShape(&plane_shape);
    world.addCollisionObject(&plane);
  }
  ~Scene() {
    world.removeCollisionObject(&body);
    world.removeCollisionObject(&plane);
  }
  void add(btCollisionShape* shape, bool kinematic) {
    body.setCollisionShape(shape);
    if (kinematic) body.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
    engine::physics::skip_plane_pairs_while_apart(body);
    world.addCollisionObject(&body);
  }
  // The contact points' distances after one pass at `transform`.
  std::vector<float> contacts(const btTransform& transform) {
    body.setWorldTransform(transform);
    world.performDiscreteCollisionDetection();
    std::vector<float> distances;
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
      const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
      for (int i = 0; i < manifold->getNumContacts(); ++i)
        distances.push_back(manifold->getContactPoint(i).getDistance());
    }
    return distances;
  }

  engine::physics::PlaneContactCreateFunc convex_plane{false}, plane_convex{true};
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  btStaticPlaneShape plane_shape{btVector3(0, 1, 0), 0};
  btCollisionObject plane, body;
};

// Lowered onto the plane, tilted, then lifted again in small steps, a static or kinematic body
// has the same contact points after every step as with the stock algorithm, though ours skips
// the probes while the body is clearly above the plane, and the whole pair until it first comes
// near (the stock world holds an empty manifold for it all along).
TEST(PlaneContact, SameContactsAsTheStockAlgorithmAtEveryHeight) {
  struct Case {
    const char* name;
    std::unique_ptr<btCollisionShape> shape;
    float tilt;  // radians about X
  };
  Case cases[4];
  cases[0] = {"box", std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)), 0.0f};
  cases[1] = {"tilted box", std::make_unique<btBoxShape>(btVector3(0.5f, 0.3f, 1.0f)), 0.05f};
  cases[2] = {"sphere", std::make_unique<btSphereShape>(0.4f), 0.0f};
  cases[3] = {"cylinder", std::make_unique<btCylinderShape>(btVector3(0.3f, 0.6f, 0.3f)), 0.3f};
  for (Case& c : cases) {
    for (bool kinematic : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (kinematic ? ", kinematic" : ", static"));
      Scene stock(false), ours(true);
      stock.add(c.shape.get(), kinematic);
      ours.add(c.shape.get(), kinematic);
      int touching_steps = 0;
      for (int step = 0; step < 400; ++step) {
        const float height = 1.2f - 0.005f * static_cast<float>(step < 200 ? step : 400 - step);
        btTransform transform(btQuaternion(btVector3(1, 0, 0), c.tilt),
                              btVector3(0.2f, height, 0));
        const auto expected = stock.contacts(transform);
        ASSERT_EQ(ours.contacts(transform), expected) << "at height " << height;
        if (step == 0) {
          EXPECT_EQ(stock.dispatcher.getNumManifolds(), 1);
          EXPECT_EQ(ours.dispatcher.getNumManifolds(), 0);  // no algorithm made so far above
        }
        touching_steps += !expected.empty();
      }
      EXPECT_GT(touching_steps, 0);  // the sweep reached the plane
      EXPECT_EQ(ours.dispatcher.getNumManifolds(), 1);
    }
  }
}

}  // namespace
