#pragma once
// The headless app for tests: no window, GPU or sound device; frames are stepped one at a
// time with a frame duration the test chooses.

#include <chrono>
#include <functional>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/transform/transform.hpp"

namespace test {

// An app with the framework's logic plugins (transforms) and a test-set clock.
class HeadlessApp : public engine::App {
 public:
  HeadlessApp();

  // Runs one frame that took `frame_time`.
  void update_by(engine::Duration frame_time);
  // Runs `count` frames of `frame_time` each.
  void update_frames(int count, engine::Duration frame_time = std::chrono::microseconds(16'667));
  // Runs frames until `done` holds, for work on the task pools (asset loads); false when it
  // still does not after `limit` of real time.
  bool update_until(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Every entity that has all of `C...`.
  template <class... C>
  std::vector<engine::Entity> entities_with() {
    std::vector<engine::Entity> found;
    for (auto [entity] : world().query<engine::Entity, engine::With<C>...>()) {
      found.push_back(entity);
    }
    return found;
  }
};

inline HeadlessApp headless_app() {
  return HeadlessApp();
}

}  // namespace test
