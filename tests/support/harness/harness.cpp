/*
 * Steps the app one update at a time, storing the frame duration in the TimeUpdateStrategy
 * resource before the update. The duration stays set, so update_until steps with whichever was
 * stored last.
 */
#include "tests/support/harness/harness.hpp"

#include <thread>

namespace test {

void HeadlessApp::update_by(engine::Duration frame_time) {
  world().resource_mut<engine::TimeUpdateStrategy>()->manual = frame_time;
  update();
}

void HeadlessApp::update_frames(int count, engine::Duration frame_time) {
  for (int i = 0; i < count; ++i) update_by(frame_time);
}

bool HeadlessApp::update_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // Tested after done, so done is asked at least once even with a zero limit.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    update();
  }
  return true;
}

HeadlessApp::HeadlessApp() {
  add_plugins(engine::TransformPlugin{});
  world().resource_mut<engine::TimeUpdateStrategy>()->manual = std::chrono::microseconds(16'667);
}

}  // namespace test
