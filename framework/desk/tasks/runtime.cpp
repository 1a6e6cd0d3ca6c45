#include "desk/tasks/runtime.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "desk/core/guard.hpp"

namespace desk::tasks {

namespace {

// A fixed-size set of threads taking jobs from one queue. Threads start lazily, one per queued
// job up to the limit, so that an idle application keeps no idle threads around.
class Pool {
  public:
    explicit Pool(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}

    ~Pool() { shutdown(); }

    // Lets the threads drain the queue, then joins them. The pool stays usable: work posted
    // afterwards runs on the posting thread.
    void shutdown() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

    void post(std::function<void()> job) {
        std::unique_lock lock(mutex_);
        if (stopping_ && live_ == 0) {
            lock.unlock();
            run(job);
            return;
        }
        queue_.push_back(std::move(job));
        // A new thread only when the idle ones cannot take every queued job, so that a task
        // waiting for another queued task does not wait for itself. While stopping, the threads
        // still running drain the queue (the vector is being joined and must not grow).
        if (!stopping_ && queue_.size() > idle_ && threads_.size() < limit_) {
            ++live_;
            threads_.emplace_back([this] { work(); });
        }
        ready_.notify_one();
    }

  private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            // Drain before stopping: queued work is finished, not dropped.
            if (queue_.empty()) {
                --live_;
                return;
            }
            auto job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            run(job);
            job = nullptr;  // release captures outside the lock
            lock.lock();
        }
    }

    static void run(const std::function<void()>& job) {
        // A task that must answer someone catches its own; nothing may end the thread.
        guarded("task pool", [&] { job(); });
    }

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t live_ = 0;
    bool stopping_ = false;
};

}  // namespace

struct Runtime::Impl {
    explicit Impl(Limits limits) : blocking(limits.blocking), workers(limits.workers) {}
    Pool blocking;
    Pool workers;
};

Runtime::Runtime(Limits limits) : impl_(std::make_unique<Impl>(limits)) {}
Runtime::Runtime() : Runtime(Limits{}) {}
Runtime::~Runtime() {
    shutdown();
}

void Runtime::shutdown() {
    // Workers first: their tasks may still queue blocking work and wait for it.
    impl_->workers.shutdown();
    impl_->blocking.shutdown();
}

void Runtime::spawn(std::function<void()> task) {
    impl_->workers.post(std::move(task));
}

void Runtime::post_blocking(std::function<void()> job) {
    impl_->blocking.post(std::move(job));
}

}  // namespace desk::tasks
