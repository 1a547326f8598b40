#include "engine/app/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"

namespace {

using namespace std::chrono_literals;
using engine::Task;
using engine::TaskPool;

// Polls until the task ends; a frame loop does the same once per frame.
template <class T>
bool wait_for(const Task<T>& task, std::chrono::milliseconds limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!task.is_finished()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(TaskPool, PollingNeverWaitsAndGivesTheResultOnceDone) {
  TaskPool pool("test", 2);
  std::atomic<bool> go{false};
  Task<int> task = pool.spawn([&] {
    while (!go) std::this_thread::sleep_for(1ms);
    return 42;
  });
  EXPECT_EQ(task.poll(), nullptr);
  EXPECT_FALSE(task.is_finished());
  go = true;
  ASSERT_TRUE(wait_for(task));
  ASSERT_NE(task.poll(), nullptr);
  EXPECT_EQ(*task.poll(), 42);

  Task<std::monostate> nothing = pool.spawn([] {});
  ASSERT_TRUE(wait_for(nothing));
  EXPECT_NE(nothing.poll(), nullptr);
}

TEST(TaskPool, AFailingTaskEndsWithoutAResultAndIsLogged) {
  TaskPool pool("test", 1);
  engine::log::Capture capture;
  Task<int> task = pool.spawn([]() -> int { throw std::runtime_error("disk on fire"); });
  ASSERT_TRUE(wait_for(task));
  EXPECT_TRUE(task.is_cancelled());
  EXPECT_TRUE(capture.contains("disk on fire"));
}

// Shutting down asks running tasks to stop through their token, ends the queued ones without
// running them, and refuses new ones; tasks dropped before they start never run.
TEST(TaskPool, ShutdownStopsRunningTasksAndDropsTheRest) {
  TaskPool pool("test", 1);
  std::atomic<bool> started{false};
  std::atomic<int> ran{0};
  Task<int> running = pool.spawn([&](std::stop_token stop) {
    started = true;
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    return 7;
  });
  Task<std::monostate> queued = pool.spawn([&] { ++ran; });
  {
    Task<std::monostate> dropped = pool.spawn([&] { ++ran; });
  }
  while (!started) std::this_thread::sleep_for(1ms);

  const auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(pool.shutdown(2s));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  ASSERT_TRUE(running.is_finished());
  EXPECT_EQ(*running.poll(), 7);
  EXPECT_TRUE(queued.is_cancelled());
  Task<std::monostate> late = pool.spawn([&] { ++ran; });
  EXPECT_TRUE(late.is_cancelled());
  EXPECT_EQ(ran.load(), 0);
}

// A task that cannot stop (a decode inside a library) does not hold the shutdown past its
// bound: its thread is left to finish alone and counted until it does; the others are joined.
TEST(TaskPool, ATaskThatCannotStopIsLeftToFinishAloneAndCounted) {
  TaskPool pool("test", 2);
  std::atomic<int> started{0};
  std::atomic<bool> let_go{false};
  Task<int> stubborn = pool.spawn([&] {
    ++started;
    while (!let_go) std::this_thread::sleep_for(1ms);
    return 1;
  });
  Task<int> polite = pool.spawn([&](std::stop_token stop) {
    ++started;
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    return 2;
  });
  while (started < 2) std::this_thread::sleep_for(1ms);

  const std::size_t before = TaskPool::threads_left_running();
  EXPECT_FALSE(pool.shutdown(100ms));
  EXPECT_EQ(TaskPool::threads_left_running(), before + 1);
  ASSERT_TRUE(polite.is_finished());
  EXPECT_EQ(*polite.poll(), 2);
  EXPECT_FALSE(stubborn.is_finished());

  let_go = true;
  ASSERT_TRUE(wait_for(stubborn));
  EXPECT_EQ(*stubborn.poll(), 1);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (TaskPool::threads_left_running() != before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(TaskPool::threads_left_running(), before);
}

// The end of `main` with such a thread still running: the process ends with main's status and
// runs no static destructor (one here would end it with 9 instead).
TEST(TaskPoolDeathTest, MainEndsWithoutStaticDestructionWhileATaskIsLeftRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(engine::end_main(3), 3);
  EXPECT_EXIT(
      {
        struct Sentinel {
          ~Sentinel() { std::_Exit(9); }
        };
        static Sentinel sentinel;
        TaskPool pool("test", 1);
        std::atomic<bool> started{false};
        Task<int> stubborn = pool.spawn([&] {
          started = true;
          for (;;) std::this_thread::sleep_for(1ms);
          return 0;
        });
        while (!started) std::this_thread::sleep_for(1ms);
        pool.shutdown(10ms);
        std::exit(engine::end_main(7));
      },
      ::testing::ExitedWithCode(7), "");
}

// Every index once; the pool's threads work at the same time as the calling thread (two calls
// wait for each other); and with every pool thread busy the calling thread makes all calls.
TEST(TaskPool, ForEachIndexCallsEveryIndexOnceOnFreeThreadsAndTheCaller) {
  TaskPool pool("test", 2);
  std::vector<std::atomic<int>> calls(100);
  pool.for_each_index(calls.size(), [&](std::size_t i) { ++calls[i]; });
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].load(), 1) << i;

  std::atomic<int> arrived{0};
  std::atomic<bool> met{true};
  pool.for_each_index(2, [&](std::size_t) {
    ++arrived;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (arrived < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    if (arrived < 2) met = false;
  });
  EXPECT_TRUE(met);

  std::atomic<int> busy{0};
  std::atomic<bool> let_go{false};
  std::vector<Task<std::monostate>> blockers;
  for (int i = 0; i < 2; ++i) {
    blockers.push_back(pool.spawn([&] {
      ++busy;
      while (!let_go) std::this_thread::sleep_for(1ms);
    }));
  }
  while (busy < 2) std::this_thread::sleep_for(1ms);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  pool.for_each_index(50, [&](std::size_t) { elsewhere += std::this_thread::get_id() != caller; });
  EXPECT_EQ(elsewhere.load(), 0);
  let_go = true;
  for (const auto& blocker : blockers) EXPECT_TRUE(wait_for(blocker));
}

// A call that throws on the calling thread reaches the caller once the run is over, and the
// pool takes the next run.
TEST(TaskPool, ForEachIndexHandsTheCallersExceptionBackAfterTheRun) {
  TaskPool pool("test", 3);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> ran{0};
  EXPECT_THROW(pool.for_each_index(64,
                                   [&](std::size_t) {
                                     ++ran;
                                     std::this_thread::sleep_for(1ms);
                                     if (std::this_thread::get_id() == caller)
                                       throw std::runtime_error("bad particle");
                                   }),
               std::runtime_error);
  EXPECT_GE(ran.load(), 1);
  std::atomic<int> again{0};
  pool.for_each_index(10, [&](std::size_t) { ++again; });
  EXPECT_EQ(again.load(), 10);
}

TEST(TaskPools, EveryAppHasTheComputeAndIoPools) {
  engine::App app;
  const auto& pools = app.world().resource<engine::TaskPools>();
  EXPECT_EQ(pools.io->thread_count(), 4u);
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(pools.compute->thread_count(), std::max<std::size_t>(cores - 1, 1));
}

}  // namespace
