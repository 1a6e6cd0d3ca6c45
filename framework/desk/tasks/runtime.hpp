#pragma once

// The asynchronous task runtime: a bounded set of worker threads for command tasks and a
// separate bounded pool for blocking work (storage, network, waiting on locks), so that blocking
// work never starves the tasks that wait for it. Plain C++: no GLib here.

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "desk/core/guard.hpp"
#include "desk/core/result.hpp"

namespace desk::tasks {

// A task that threw or ended abnormally reaches whoever joins it as this.
struct JoinError {
    std::string message;
};

template <class T>
class JoinHandle {
  public:
    explicit JoinHandle(std::future<T> future) : future_(std::move(future)) {}
    // Waits for the task. An exception inside the task becomes a JoinError.
    Result<T, JoinError> join() {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        auto fault = catch_fault("task", [&] {
            if constexpr (std::is_void_v<T>) {
                future_.get();
                value.emplace(true);
            } else {
                value.emplace(future_.get());
            }
        });
        if (fault) {
            return unexpected(JoinError{fault->message.value_or("task ended abnormally")});
        }
        if constexpr (std::is_void_v<T>) {
            return {};
        } else {
            return std::move(*value);
        }
    }

  private:
    std::future<T> future_;
};

class Runtime {
  public:
    struct Limits {
        std::size_t workers = 4;
        std::size_t blocking = 16;
    };
    explicit Runtime(Limits limits);
    Runtime();
    ~Runtime();  // finishes queued work, then joins every thread
    // Finishes queued work and joins every thread now; work spawned afterwards runs on the
    // spawning thread. The application calls it when its event loop has ended.
    void shutdown();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs `task` on a worker thread. Exceptions escaping it are caught and dropped (a task that
    // must answer someone catches its own).
    void spawn(std::function<void()> task);

    // Runs `work` on the blocking pool; join the handle for its value.
    template <class F, class R = std::invoke_result_t<F>>
    JoinHandle<R> spawn_blocking(F work) {
        auto job = std::make_shared<std::packaged_task<R()>>(std::move(work));
        auto future = job->get_future();
        post_blocking([job] { (*job)(); });
        return JoinHandle<R>(std::move(future));
    }

  private:
    void post_blocking(std::function<void()> job);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace desk::tasks
