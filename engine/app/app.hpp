#pragma once
// The application: a world, its schedules, its state machines and its frame loop.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/app/condition.hpp"
#include "engine/app/schedule.hpp"
#include "engine/app/schedule_label.hpp"
#include "engine/app/system.hpp"
#include "engine/app/task_pool.hpp"
#include "engine/app/time.hpp"
#include "engine/ecs/state.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

// Written by any system to end the application; `main` returns the code.
struct AppExit {
  int code = 0;
  static AppExit success() { return {0}; }
  static AppExit error(int code) { return {code}; }
};

class App;

template <class P>
concept Plugin = requires(const P& plugin, App& app) {
  plugin.build(app);
};

class App {
 public:
  App();
  // Shuts the task pools down before the world and its resources go.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  World& world() { return world_; }
  const World& world() const { return world_; }

  // Builds a plugin into the app; a plugin type added twice is reported and skipped.
  template <Plugin... P>
  App& add_plugins(const P&... plugins) {
    (add_one_plugin(plugins), ...);
    return *this;
  }
  template <Plugin P>
  bool has_plugin() const {
    return plugins_.contains(std::string(detail::type_name<P>()));
  }

  App& add_systems(const ScheduleLabel& schedule, SystemConfig config);

  template <class R>
  App& insert_resource(R value) {
    world_.insert_resource(std::move(value));
    return *this;
  }
  template <class R>
  App& init_resource() {
    world_.init_resource<R>();
    return *this;
  }
  template <class M>
  App& add_message() {
    world_.add_message<M>();
    return *this;
  }

  // Registers state machine `S` starting in `initial`: its enter schedule runs in the first
  // frame; afterwards a `NextState<S>` request that differs from the current state runs the
  // old state's exit schedule, then the new one's enter schedule.
  template <class S>
  App& init_state(S initial) {
    world_.insert_resource(State<S>{initial});
    world_.insert_resource(NextState<S>{});
    state_transitions_.push_back([entered = false](App& app) mutable {
      World& world = app.world();
      if (!entered) {
        entered = true;
        app.run_schedule(on_enter(world.resource<State<S>>().current));
      }
      auto next = world.resource_mut<NextState<S>>().bypass_change_detection().pending;
      world.resource_mut<NextState<S>>().bypass_change_detection().pending.reset();
      S current = world.resource<State<S>>().current;
      if (!next || *next == current) return;
      app.run_schedule(on_exit(current));
      world.resource_mut<State<S>>()->current = *next;
      app.run_schedule(on_enter(*next));
    });
    return *this;
  }

  // Runs one frame: Startup first (first frame only), then the frame schedules.
  void update();
  // Runs one schedule now (nothing happens if it has no systems).
  void run_schedule(const ScheduleLabel& label);
  const Schedule* schedule(const ScheduleLabel& label) const;

  // The exit requested since the last call, if any: the first error, else success.
  std::optional<AppExit> take_exit();

  using Runner = std::function<int(App&)>;
  // Replaces the frame loop (the window layer drives frames from its event loop).
  void set_runner(Runner runner) { runner_ = std::move(runner); }
  // Runs the app to its end and returns the exit code.
  int run();

 private:
  template <Plugin P>
  void add_one_plugin(const P& plugin) {
    if (!plugins_.insert(std::string(detail::type_name<P>())).second) {
      report_duplicate_plugin(detail::type_name<P>());
      return;
    }
    plugin.build(*this);
  }
  void report_duplicate_plugin(std::string_view name) const;
  void advance_time();
  void run_fixed_steps();
  // Moves each system's time for this frame into `SystemTimes`, when that resource exists.
  void collect_system_times();

  World world_;
  TaskPools task_pools_;
  std::map<ScheduleLabel, Schedule> schedules_;
  std::vector<std::function<void(App&)>> state_transitions_;
  std::set<std::string> plugins_;
  SystemContext exit_reader_{"app exit", 0, {}};
  bool started_ = false;
  Runner runner_;
};

// The default runner: frames back to back, at most `frame_rate` per second, until an exit.
int run_loop(App& app, double frame_rate = 60.0);

}  // namespace engine
