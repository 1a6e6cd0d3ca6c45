/*
 * Exercises the runtime with real threads: values and errors coming back through join, the limit
 * on workers, and the draining of queues at destruction. Plain spawn returns no handle, so those
 * tests learn the outcome from shared atomics or a locked set. Several close an inner scope to
 * destroy the runtime, which joins its threads, and only then read the results; what the tasks
 * write to is declared outside that scope.
 */
#include "desk/tasks/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using desk::tasks::Runtime;

TEST(TaskRuntime, BlockingWorkGivesItsValue) {
    Runtime runtime;
    auto handle = runtime.spawn_blocking([] { return 41 + 1; });
    auto result = handle.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 42);
}

TEST(TaskRuntime, ThrowingWorkIsAJoinError) {
    Runtime runtime;
    auto handle = runtime.spawn_blocking([]() -> int { throw std::runtime_error("disk on fire"); });
    auto result = handle.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "disk on fire");

    // An int carries no message, so join falls back to its fixed text. This work returns void,
    // which also covers the handle without a value.
    auto odd = runtime.spawn_blocking([] { throw 7; });
    auto odd_result = odd.join();
    ASSERT_FALSE(odd_result);
    EXPECT_EQ(odd_result.error().message, "task ended abnormally");
}

// A task on a worker that waits for blocking work must get it even when every worker is busy
// doing the same: the blocking pool is separate.
TEST(TaskRuntime, TasksWaitingOnBlockingWorkDoNotStarve) {
    // Six tasks share two workers, so both can be blocked in join at once; the four blocking
    // threads still make progress and free them.
    Runtime runtime(Runtime::Limits{2, 4});
    std::atomic<int> done{0};
    for (int i = 0; i < 6; ++i) {
        runtime.spawn([&] {
            auto handle = runtime.spawn_blocking([] {
                std::this_thread::sleep_for(5ms);
                return 1;
            });
            auto result = handle.join();
            if (result) {
                done += *result;
            }
        });
    }
    // Polls for about two seconds at most (400 waits of 5 ms) and stops as soon as all six tasks
    // have added their 1.
    for (int i = 0; i < 400 && done < 6; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(done, 6);
}

TEST(TaskRuntime, WorkerCountIsBounded) {
    std::mutex mutex;
    std::set<std::thread::id> seen;
    std::atomic<int> running{0}, peak{0};
    {
        Runtime runtime(Runtime::Limits{3, 2});
        for (int i = 0; i < 30; ++i) {
            runtime.spawn([&] {
                int now = ++running;
                int expected = peak.load();
                // Raises peak to now unless another thread already stored as much. A failed
                // exchange reloads expected: with now at 3 and peak moved from 1 to 2 meanwhile,
                // the loop tries again against 2.
                while (now > expected && !peak.compare_exchange_weak(expected, now)) {
                }
                std::this_thread::sleep_for(2ms);
                --running;
                std::lock_guard lock(mutex);
                seen.insert(std::this_thread::get_id());
            });
        }
    }
    // The threads are joined by now, so the set is read without the lock. The limit is an upper
    // bound, as threads start on demand.
    EXPECT_LE(seen.size(), 3u);
    EXPECT_LE(peak.load(), 3);
}

TEST(TaskRuntime, DestructorFinishesQueuedWork) {
    std::atomic<int> count{0};
    {
        Runtime runtime(Runtime::Limits{1, 1});
        for (int i = 0; i < 50; ++i) {
            runtime.spawn([&] { ++count; });
        }
        runtime.spawn([] { throw std::runtime_error("ignored"); });
        // Runs on the same single worker after the throwing task, so reaching 51 shows that the
        // exception did not end the thread.
        runtime.spawn([&] { ++count; });
    }
    EXPECT_EQ(count, 51);
}

// A task that queues more work while the runtime is going down still has it run.
TEST(TaskRuntime, WorkQueuedDuringShutdownRuns) {
    std::atomic<bool> inner{false};
    {
        Runtime runtime(Runtime::Limits{1, 1});
        runtime.spawn([&] {
            // The sleep gives the destructor time to begin stopping. The worker is still live, so
            // the inner task is queued, and the worker takes it before it leaves because it
            // returns only on an empty queue.
            std::this_thread::sleep_for(20ms);
            runtime.spawn([&] { inner = true; });
        });
    }
    EXPECT_TRUE(inner);
}

}  // namespace
