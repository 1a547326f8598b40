/*
 * Runs the application one frame at a time. `update` moves the clocks on, runs the frame schedules
 * in a set order with state transitions and fixed steps between PreUpdate and Update, then gathers
 * system timings. The steps share their data through the world: `Time` is filled from the virtual
 * clock, from the fixed clock during fixed steps, then from the virtual one again. `run_loop`
 * repeats this until an exit message turns up.
 */
#include "engine/app/app.hpp"

#include <thread>

#include "engine/app/diagnostics.hpp"
#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"

namespace engine {

App::App() : task_pools_(TaskPools::create()), runner_([](App& app) { return run_loop(app); }) {
  world_.insert_resource(task_pools_);
  world_.insert_resource(Time{});
  world_.insert_resource(RealTime{});
  world_.insert_resource(VirtualTime{});
  world_.insert_resource(FixedTime::from_hz(64.0));
  world_.insert_resource(TimeUpdateStrategy{});
  world_.add_message<AppExit>();
}

App::~App() {
  task_pools_.shutdown();
}

void App::report_duplicate_plugin(std::string_view name) const {
  log::warn("engine::app", "Plugin {} was added twice; the second one is skipped", name);
}

App& App::add_systems(const ScheduleLabel& schedule, SystemConfig config) {
  schedules_[schedule].add(std::move(config).take());
  return *this;
}

void App::run_schedule(const ScheduleLabel& label) {
  auto it = schedules_.find(label);
  if (it != schedules_.end()) it->second.run(world_);
}

const Schedule* App::schedule(const ScheduleLabel& label) const {
  auto it = schedules_.find(label);
  return it == schedules_.end() ? nullptr : &it->second;
}

void App::advance_time() {
  auto now = std::chrono::steady_clock::now();
  auto real = world_.resource_mut<RealTime>();
  const auto& strategy = world_.resource<TimeUpdateStrategy>();
  Duration frame{0};
  if (strategy.manual) {
    frame = *strategy.manual;
  } else if (real.read().last_update) {
    // The first frame has no earlier instant to measure from, so its delta stays zero.
    frame = now - *real.read().last_update;
  }
  real->last_update = now;
  real->delta = frame;
  real->elapsed += frame;

  auto virtual_time = world_.resource_mut<VirtualTime>();
  // Capping the frame at `max_delta` keeps a long stall from queuing a burst of fixed steps, since
  // the same amount goes into `overstep`; `RealTime` still gets the full frame.
  Duration advance =
      virtual_time.read().paused ? Duration{0} : std::min(frame, virtual_time.read().max_delta());
  virtual_time->delta = advance;
  virtual_time->elapsed += advance;
  world_.resource_mut<FixedTime>()->overstep += advance;
  *world_.resource_mut<Time>() = Time{virtual_time.read().delta, virtual_time.read().elapsed};
}

void App::run_fixed_steps() {
  for (;;) {
    {
      auto fixed = world_.resource_mut<FixedTime>();
      // At the initial 64 Hz a step is 15.625 ms: an overstep of 40 ms runs two steps and leaves
      // 8.75 ms for later frames.
      if (fixed.read().overstep < fixed.read().timestep) break;
      fixed->overstep -= fixed.read().timestep;
      fixed->delta = fixed.read().timestep;
      fixed->elapsed += fixed.read().timestep;
      *world_.resource_mut<Time>() = Time{fixed.read().delta, fixed.read().elapsed};
    }
    for (const auto* label :
         {&FixedFirst, &FixedPreUpdate, &FixedUpdate, &FixedPostUpdate, &FixedLast}) {
      run_schedule(*label);
    }
  }
  const auto& virtual_time = world_.resource<VirtualTime>();
  *world_.resource_mut<Time>() = Time{virtual_time.delta, virtual_time.elapsed};
}

void App::update() {
  if (!started_) {
    started_ = true;
    run_schedule(Startup);
  }
  advance_time();
  world_.update_messages();
  run_schedule(First);
  run_schedule(PreUpdate);
  // A state requested in PreUpdate takes effect in this frame; one requested in Update waits for
  // the next.
  for (auto& transition : state_transitions_) transition(*this);
  run_fixed_steps();
  run_schedule(Update);
  run_schedule(PostUpdate);
  run_schedule(Last);
  collect_system_times();
  // A flood that stopped still gets its count of suppressed lines, a second after.
  log::flush_suppressed();
}

void App::collect_system_times() {
  auto times = world_.get_resource_mut<SystemTimes>();
  if (times) times.bypass_change_detection().last_frame.clear();
  for (auto& [label, schedule] : schedules_) {
    schedule.for_each_system([&](SystemNode& node) {
      if (times && node.frame_runs > 0) {
        times.bypass_change_detection().last_frame.push_back(
            SystemTime{label.name, node.context->name, node.frame_duration, node.frame_runs});
      }
      // Cleared even without `SystemTimes`, so old runs don't pile up until that resource is
      // added.
      node.frame_duration = Duration{0};
      node.frame_runs = 0;
    });
  }
}

std::optional<AppExit> App::take_exit() {
  std::optional<AppExit> exit;
  world_.run_as(exit_reader_, [&] {
    for (const AppExit& request : world_.read_messages<AppExit>()) {
      // Codes 0, 3, 5 give 3: an error replaces a success, but nothing replaces the first error.
      if (!exit || (exit->code == 0 && request.code != 0)) exit = request;
    }
  });
  return exit;
}

int App::run() {
  return runner_(*this);
}

int run_loop(App& app, double frame_rate) {
  const auto frame = std::chrono::duration<double>(1.0 / frame_rate);
  for (;;) {
    auto start = std::chrono::steady_clock::now();
    app.update();
    if (auto exit = app.take_exit()) return exit->code;
    // The deadline counts from `start`, so the work is included: at 60 frames per second, a 5 ms
    // update leaves about 11.7 ms of sleep. An overlong frame skips the sleep, and its lost time
    // isn't made up.
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Duration>(frame));
  }
}

}  // namespace engine
