#pragma once
// Thread pools for work that must not hold up a frame. `spawn` queues a callable and returns a
// `Task`, a future that systems poll once per frame without blocking. A callable that takes a
// `std::stop_token` is told through it when the pool shuts down, so long work (a download) can
// end early; a task dropped before it started is never run. `for_each_index` is the other way
// round: it splits a frame's work over the pool's idle threads and waits for it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

namespace detail {

struct TaskStateBase {
  std::atomic<bool> finished{false};
  // The `Task` was dropped: a job that has not started yet is skipped.
  std::atomic<bool> abandoned{false};
};

template <class T>
struct TaskState : TaskStateBase {
  std::optional<T> value;  // written once by the worker before `finished` is set
};

}  // namespace detail

// The result of a task that was spawned. `poll` never blocks.
template <class T>
class Task {
 public:
  Task() = default;
  explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}
  Task(Task&&) noexcept = default;
  Task& operator=(Task&& other) noexcept {
    abandon();
    state_ = std::move(other.state_);
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { abandon(); }

  bool valid() const { return state_ != nullptr; }
  // The task has ended, with a result or without one (cancelled by a shutdown, or it failed).
  bool is_finished() const { return state_ && state_->finished.load(std::memory_order_acquire); }
  // The result once the task has ended with one; nullptr while it runs or when it has none.
  T* poll() { return is_finished() && state_->value ? &*state_->value : nullptr; }
  // Ended without a result.
  bool is_cancelled() const { return is_finished() && !state_->value; }

 private:
  void abandon() {
    if (state_) state_->abandoned.store(true, std::memory_order_relaxed);
  }
  std::shared_ptr<detail::TaskState<T>> state_;
};

namespace detail {
template <class F, bool = std::is_invocable_v<F, std::stop_token>>
struct CallResult {
  using type = std::invoke_result_t<F, std::stop_token>;
};
template <class F>
struct CallResult<F, false> {
  using type = std::invoke_result_t<F>;
};
}  // namespace detail

// What a task returns: the callable's result, or std::monostate for one that returns nothing.
template <class F>
using TaskResult = std::conditional_t<std::is_void_v<typename detail::CallResult<F>::type>,
                                      std::monostate, typename detail::CallResult<F>::type>;

class TaskPool {
 public:
  // Threads start with the first task, so an app that never spawns costs none.
  TaskPool(std::string name, std::size_t threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  template <class F>
  Task<TaskResult<std::decay_t<F>>> spawn(F&& callable) {
    using Fn = std::decay_t<F>;
    using R = TaskResult<Fn>;
    auto state = std::make_shared<detail::TaskState<R>>();
    enqueue([state, fn = Fn(std::forward<F>(callable))](std::stop_token stop, bool run) mutable {
      if (run && !state->abandoned.load(std::memory_order_relaxed)) run_into(*state, fn, stop);
      state->finished.store(true, std::memory_order_release);
    });
    return Task<R>(std::move(state));
  }

  // Calls `body(i)` once for every i in [0, count), spread over the pool's idle threads and the
  // calling thread, and returns when every call has returned. The calling thread works too, so
  // the calls end even when no pool thread is free; they run in no particular order or thread.
  // Allocates nothing once the pool's threads run. One such run at a time per pool: a caller
  // that finds another run going, or the pool shut down, makes every call itself. A call that
  // throws on a pool thread is logged; on the calling thread its exception reaches the caller
  // once the pool's threads have left the run.
  template <class F>
  void for_each_index(std::size_t count, F&& body) {
    using Body = std::remove_reference_t<F>;
    ParallelRun run{count, [](void* of, std::size_t i) { (*static_cast<Body*>(of))(i); },
                    const_cast<void*>(static_cast<const void*>(&body))};
    run_parallel(run);
  }

  std::size_t thread_count() const { return thread_count_; }
  const std::string& name() const { return name_; }
  // Set once the pool shuts down; long tasks may also read it through their stop token.
  std::stop_token stop_token() const { return stop_.get_token(); }

  // Stops taking tasks, drops the queued ones (their tasks end without a result), asks the
  // running ones to stop and waits up to `bound` for them, then joins the threads. True when
  // every thread ended in time. A thread still busy after the bound (a task that cannot stop,
  // such as a decode in a library) is left to finish alone; it holds only what its task owns,
  // and `threads_left_running` counts it until it ends.
  bool shutdown(std::chrono::milliseconds bound);

  // Threads of pools that shut down which are still running a task, across the process.
  static std::size_t threads_left_running();

 private:
  // Called once: with `run` false when the pool drops the job unrun.
  using Job = std::move_only_function<void(std::stop_token, bool run)>;
  struct Shared;
  // One `for_each_index`: it lives on the caller's stack, which waits until no pool thread
  // works on it any more (`helpers`, counted under the pool's mutex).
  struct ParallelRun {
    std::size_t count;
    void (*call)(void* body, std::size_t index);
    void* body;
    std::atomic<std::size_t> next{0};
    std::size_t helpers = 0;
    bool has_work() const { return next.load(std::memory_order_relaxed) < count; }
  };

  template <class R, class Fn>
  static void run_into(detail::TaskState<R>& state, Fn& fn, std::stop_token stop) {
    constexpr bool kTakesStop = std::is_invocable_v<Fn, std::stop_token>;
    try {
      if constexpr (std::is_same_v<R, std::monostate>) {
        if constexpr (kTakesStop)
          fn(stop);
        else
          fn();
        state.value.emplace();
      } else {
        if constexpr (kTakesStop)
          state.value.emplace(fn(stop));
        else
          state.value.emplace(fn());
      }
    } catch (const std::exception& error) {
      report_failure(error.what());
    } catch (...) {
      report_failure("unknown exception");
    }
  }
  static void report_failure(const char* what);
  // Makes calls of `run` until none is left.
  static void work_on(ParallelRun& run);
  static void help_with(ParallelRun& run);
  void run_parallel(ParallelRun& run);
  void enqueue(Job job);
  void start_threads();
  void start_thread(std::size_t index);

  std::string name_;
  std::size_t thread_count_;
  std::shared_ptr<Shared> shared_;
  std::stop_source stop_;
  std::vector<std::thread> threads_;
};

// Resource inserted by every `App`: the pool for computation (one thread fewer than the cores)
// and the pool for blocking input and output (files, network). The app shuts them down when it
// ends, the I/O pool first.
struct TaskPools {
  std::shared_ptr<TaskPool> compute;
  std::shared_ptr<TaskPool> io;

  static TaskPools create();
  // How long shutting down waits for each pool's running tasks.
  static constexpr std::chrono::milliseconds kShutdownBound{400};
  void shutdown() const;
};

// What `main` returns, once its app is gone: `code`. While a pool thread is still finishing a
// task that could not stop, the process ends here instead, with `code`, its output flushed and
// no static destructor run, so the task never meets the program's globals destroyed under it.
int end_main(int code);

}  // namespace engine
