#pragma once
// Fog systems share nothing, so their simulation passes run at once, one compute task per
// system, with the result of running them in turn. The frame thread gathers what each system's
// pass needs out of the world (pointers to its components and the values it reads elsewhere);
// the tasks touch only that, and `run` returns when all are done, before anything else reads
// the systems.

#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "engine/app/task_pool.hpp"
#include "engine/ecs/world.hpp"

namespace client::rendering::fog_machine {

// The app's compute pool; none in a world without one, whose passes then run in turn.
inline engine::TaskPool* fog_compute_pool(const engine::World& world) {
  const auto* pools = world.get_resource<engine::TaskPools>();
  return pools ? pools->compute.get() : nullptr;
}

// Jobs of one pass, `simulate(job)` each, in batches of up to 16 on the stack: no allocation.
template <class Job, class Simulate>
class FogTaskBatch {
 public:
  FogTaskBatch(const engine::World& world, Simulate simulate)
      : pool_(fog_compute_pool(world)), simulate_(std::move(simulate)) {}

  // Queues `job`; a full batch runs at once.
  void add(const Job& job) {
    jobs_[count_++] = job;
    if (count_ == jobs_.size()) run();
  }

  // Runs the queued jobs and returns when they are done.
  void run() {
    const std::span<Job> jobs(jobs_.data(), count_);
    count_ = 0;
    if (pool_ && jobs.size() > 1) {
      pool_->for_each_index(jobs.size(), [&](std::size_t i) { simulate_(jobs[i]); });
    } else {
      for (Job& job : jobs) simulate_(job);
    }
  }

 private:
  engine::TaskPool* pool_;
  Simulate simulate_;
  std::array<Job, 16> jobs_{};
  std::size_t count_ = 0;
};

// A batch of `Job`s for `simulate`, which names the job type where it cannot be deduced.
template <class Job, class Simulate>
FogTaskBatch<Job, Simulate> fog_task_batch(const engine::World& world, Simulate simulate) {
  return FogTaskBatch<Job, Simulate>(world, std::move(simulate));
}

}  // namespace client::rendering::fog_machine
