/*
 * Hands closures from any thread to the GLib main loop: `post` queues them under the mutex and
 * schedules one idle source, `drain` takes the whole batch on the main thread and runs it
 * unlocked, and `close` drops what is left. `source_` is nonzero while a drain is pending, so a
 * burst of posts shares one.
 */
#include "desk/app/main_queue.hpp"

#include <glib.h>

#include "desk/core/guard.hpp"

namespace desk::detail {

MainQueue::~MainQueue() {
    close();
}

void MainQueue::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
}

void MainQueue::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        dropped.swap(queue_);
        if (source_ != 0) {
            g_source_remove(source_);
            source_ = 0;
        }
    }
    // Destroyed outside the lock: guards in the closures wake their waiters.
    dropped.clear();
}

bool MainQueue::is_open() const {
    std::lock_guard lock(mutex_);
    return open_;
}

bool MainQueue::post(std::function<void()> closure) {
    std::unique_lock lock(mutex_);
    if (!open_) {
        lock.unlock();
        // Destroyed after unlocking, since a captured guard's destructor may take locks of its
        // own.
        closure = nullptr;
        return false;
    }
    queue_.push_back(std::move(closure));
    if (source_ == 0) {
        source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
    }
    return true;
}

int MainQueue::drain(void* self_pointer) {
    auto* self = static_cast<MainQueue*>(self_pointer);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(self->mutex_);
        batch.swap(self->queue_);
        // Cleared before the closures run, so one that posts again schedules a fresh drain.
        self->source_ = 0;
    }
    for (auto& closure : batch) {
        // Nothing may unwind into the main loop.
        guarded("MainQueue::drain", [&] { closure(); });
        closure = nullptr;
    }
    return G_SOURCE_REMOVE;
}

}  // namespace desk::detail
