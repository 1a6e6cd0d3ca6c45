#pragma once

// Closures posted to the main thread from any thread, and synchronous calls made through them.
// The queue opens when the event loop starts and closes when it ends; closing destroys what is
// still queued without running it, which releases every caller still waiting for an answer.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "desk/core/result.hpp"

namespace desk::detail {

inline constexpr const char* kLoopGone = "the event loop is not running";

class MainQueue {
  public:
    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;
    ~MainQueue();

    // Main thread only.
    void open();
    void close();

    bool is_open() const;
    // False when the loop can no longer be reached; `closure` is then destroyed unrun.
    bool post(std::function<void()> closure);

  private:
    static int drain(void* self);
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool open_ = false;
    unsigned source_ = 0;
};

// Where a synchronous call waits for its answer. The closure carries a guard; when the closure
// is destroyed without having run (the queue closed), the guard wakes the waiter empty-handed.
template <class R>
class SyncSlot {
  public:
    void set(R value) {
        std::lock_guard lock(mutex_);
        if (!done_) {
            value_.emplace(std::move(value));
            done_ = true;
        }
        ready_.notify_all();
    }
    void abandon() {
        std::lock_guard lock(mutex_);
        done_ = true;
        ready_.notify_all();
    }
    bool done() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    // Waits for the answer; polls `still_reachable` so that a waiter never outlives the loop.
    std::optional<R> wait(const std::function<bool()>& still_reachable) {
        std::unique_lock lock(mutex_);
        while (!done_) {
            if (ready_.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::timeout &&
                !done_ && !still_reachable()) {
                return std::nullopt;
            }
        }
        return std::move(value_);
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<R> value_;
    bool done_ = false;
};

template <class R>
struct SlotGuard {
    explicit SlotGuard(std::shared_ptr<SyncSlot<R>> s) : slot(std::move(s)) {}
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
    ~SlotGuard() { slot->abandon(); }
    std::shared_ptr<SyncSlot<R>> slot;
};

}  // namespace desk::detail
