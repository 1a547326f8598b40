#include "engine/app/task_pool.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "engine/log/log.hpp"

namespace engine {

namespace {

std::atomic<std::size_t> left_running{0};

}  // namespace

// What the pool's threads share with it; a thread left running after a bounded shutdown keeps
// it alive on its own.
struct TaskPool::Shared {
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable ended;
  std::deque<Job> queue;
  // The `for_each_index` that idle threads join, if any; `left` tells its caller that the
  // last of them is gone.
  ParallelRun* run = nullptr;
  std::condition_variable left;
  bool stopping = false;
  bool started = false;
  // Set when the shutdown gave up waiting: the threads running then were counted as left.
  bool released = false;
  std::size_t running_threads = 0;
  std::vector<bool> thread_ended;  // by thread, in start order
};

TaskPool::TaskPool(std::string name, std::size_t threads)
    : name_(std::move(name)),
      thread_count_(std::max<std::size_t>(threads, 1)),
      shared_(std::make_shared<Shared>()) {}

TaskPool::~TaskPool() {
  shutdown(TaskPools::kShutdownBound);
}

void TaskPool::report_failure(const char* what) {
  log::error("engine::app::tasks", "A task failed: {}", what);
}

void TaskPool::work_on(ParallelRun& run) {
  for (std::size_t i = run.next.fetch_add(1, std::memory_order_relaxed); i < run.count;
       i = run.next.fetch_add(1, std::memory_order_relaxed)) {
    run.call(run.body, i);
  }
}

void TaskPool::help_with(ParallelRun& run) {
  try {
    work_on(run);
  } catch (const std::exception& error) {
    report_failure(error.what());
  } catch (...) {
    report_failure("unknown exception");
  }
}

void TaskPool::run_parallel(ParallelRun& run) {
  bool offered = false;
  if (run.count > 1) {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->stopping && shared_->run == nullptr) {
      shared_->run = &run;
      offered = true;
      if (!shared_->started) {
        shared_->started = true;
        lock.unlock();
        start_threads();
      }
    }
  }
  if (offered) {
    const std::size_t helpers = std::min(run.count - 1, thread_count_);
    for (std::size_t i = 0; i < helpers; ++i) shared_->work.notify_one();
  }
  std::exception_ptr failure;
  try {
    work_on(run);
  } catch (...) {
    failure = std::current_exception();
    run.next.store(run.count, std::memory_order_relaxed);  // the rest is not started
  }
  if (offered) {
    std::unique_lock lock(shared_->mutex);
    shared_->run = nullptr;
    shared_->left.wait(lock, [&] { return run.helpers == 0; });
  }
  if (failure) std::rethrow_exception(failure);
}

void TaskPool::enqueue(Job job) {
  {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->stopping) {
      shared_->queue.push_back(std::move(job));
      if (!shared_->started) {
        shared_->started = true;
        lock.unlock();
        start_threads();
      } else {
        shared_->work.notify_one();
      }
      return;
    }
  }
  job(stop_.get_token(), false);
}

void TaskPool::start_threads() {
  std::lock_guard lock(shared_->mutex);
  for (std::size_t i = 0; i < thread_count_; ++i) {
    ++shared_->running_threads;
    shared_->thread_ended.push_back(false);
    try {
      start_thread(i);
    } catch (const std::system_error& error) {
      // Without threads no task would ever run: a fault of the machine, not of the program.
      log::error("engine::app::tasks", "failed to spawn thread: {}", error.what());
      std::abort();
    }
  }
}

void TaskPool::start_thread(std::size_t index) {
  threads_.emplace_back([shared = shared_, stop = stop_.get_token(), index] {
    auto run_with_work = [&] { return shared->run && shared->run->has_work(); };
    for (;;) {
      Job job;
      ParallelRun* run = nullptr;
      {
        std::unique_lock lock(shared->mutex);
        shared->work.wait(
            lock, [&] { return shared->stopping || run_with_work() || !shared->queue.empty(); });
        if (shared->stopping) break;
        // The run may have run out of calls since the wait looked (its caller takes them
        // without the mutex): a thread woken for it then joins it for nothing.
        if (shared->run && (shared->queue.empty() || shared->run->has_work())) {
          run = shared->run;
          ++run->helpers;
        } else {
          job = std::move(shared->queue.front());
          shared->queue.pop_front();
        }
      }
      if (run) {
        help_with(*run);
        std::lock_guard lock(shared->mutex);
        if (--run->helpers == 0) shared->left.notify_all();
        continue;
      }
      job(stop, true);
    }
    std::lock_guard lock(shared->mutex);
    --shared->running_threads;
    shared->thread_ended[index] = true;
    if (shared->released) left_running.fetch_sub(1);
    shared->ended.notify_all();
  });
}

bool TaskPool::shutdown(std::chrono::milliseconds bound) {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return shared_->running_threads == 0;
    shared_->stopping = true;
    dropped.swap(shared_->queue);
  }
  stop_.request_stop();
  shared_->work.notify_all();
  for (Job& job : dropped) job(stop_.get_token(), false);

  std::vector<bool> ended;
  {
    std::unique_lock lock(shared_->mutex);
    shared_->ended.wait_for(lock, bound, [&] { return shared_->running_threads == 0; });
    if (shared_->running_threads > 0) {
      shared_->released = true;
      left_running.fetch_add(shared_->running_threads);
    }
    ended = shared_->thread_ended;
  }
  // A thread that ended has nothing left to do but return, so joining it does not wait.
  for (std::size_t i = 0; i < threads_.size(); ++i) {
    if (ended[i]) {
      threads_[i].join();
    } else {
      threads_[i].detach();
    }
  }
  threads_.clear();
  return std::find(ended.begin(), ended.end(), false) == ended.end();
}

std::size_t TaskPool::threads_left_running() {
  return left_running.load();
}

TaskPools TaskPools::create() {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return TaskPools{std::make_shared<TaskPool>("compute", cores > 1 ? cores - 1 : 1),
                   std::make_shared<TaskPool>("io", 4)};
}

void TaskPools::shutdown() const {
  // I/O first: its tasks may still hand work to the compute pool.
  io->shutdown(kShutdownBound);
  compute->shutdown(kShutdownBound);
}

int end_main(int code) {
  if (TaskPool::threads_left_running() == 0) return code;
  log::warn("engine::app::tasks", "A task did not stop in time; ending without clean-up");
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace engine
