#pragma once

// A mutex around a value that remembers when a holder left by an exception: the value may then
// be half-changed, so every later lock is refused instead of handing it out.

#include <exception>
#include <mutex>
#include <utility>

#include "desk/core/result.hpp"

namespace talvo {

struct Poisoned {};

template <class T>
class PoisonableMutex {
  public:
    PoisonableMutex() = default;
    explicit PoisonableMutex(T value) : value_(std::move(value)) {}
    PoisonableMutex(const PoisonableMutex&) = delete;
    PoisonableMutex& operator=(const PoisonableMutex&) = delete;

    class Guard {
      public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_at_lock_(other.exceptions_at_lock_) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            // Unwinding past the guard means the holder threw while it held the value.
            if (owner_ != nullptr && lock_.owns_lock() &&
                std::uncaught_exceptions() > exceptions_at_lock_) {
                owner_->poisoned_ = true;
            }
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

      private:
        friend class PoisonableMutex;
        Guard(PoisonableMutex* owner, std::unique_lock<std::mutex> lock)
            : owner_(owner),
              lock_(std::move(lock)),
              exceptions_at_lock_(std::uncaught_exceptions()) {}

        PoisonableMutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_lock_;
    };

    desk::Result<Guard, Poisoned> lock() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (poisoned_) {
            return desk::unexpected(Poisoned{});
        }
        return Guard(this, std::move(lock));
    }

    bool is_poisoned() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return poisoned_;
    }

  private:
    mutable std::mutex mutex_;
    T value_{};
    bool poisoned_ = false;
};

}  // namespace talvo
