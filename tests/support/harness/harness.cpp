#include "tests/support/harness/harness.hpp"

namespace test {

void HeadlessApp::update_by(engine::Duration frame_time) {
  world().resource_mut<engine::TimeUpdateStrategy>()->manual = frame_time;
  update();
}

void HeadlessApp::update_frames(int count, engine::Duration frame_time) {
  for (int i = 0; i < count; ++i) update_by(frame_time);
}

HeadlessApp::HeadlessApp() {
  add_plugins(engine::TransformPlugin{});
  world().resource_mut<engine::TimeUpdateStrategy>()->manual = std::chrono::microseconds(16'667);
}

}  // namespace test
