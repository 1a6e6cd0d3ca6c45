#pragma once

// Polling with a deadline: tests wait for what they expect instead of sleeping a fixed time.

#include <chrono>
#include <thread>
#include <utility>

namespace bed {

// Calls `predicate` until it returns true (then true) or `timeout` has passed (then false).
// The predicate is always called at least once, and once more at the deadline.
template <class Predicate>
bool wait_until(Predicate&& predicate, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (std::forward<Predicate>(predicate)()) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(poll, deadline - now));
    }
}

}  // namespace bed
