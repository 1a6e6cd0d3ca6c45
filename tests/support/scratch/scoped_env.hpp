#pragma once

// One environment variable changed for as long as the object lives; its previous value, or its
// absence, comes back at the end. Changes made to it in between are undone as well.

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace scratch {

class ScopedEnv {
  public:
    // Sets `name` to `value`, or unsets it for nullopt. Throws std::runtime_error when the
    // environment refuses the change.
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* current = std::getenv(name_.c_str())) {
            saved_ = current;
        }
        const int failed =
            value ? ::setenv(name_.c_str(), value->c_str(), 1) : ::unsetenv(name_.c_str());
        if (failed != 0) {
            throw std::runtime_error("cannot change " + name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (saved_) {
            ::setenv(name_.c_str(), saved_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

    // The value before the change.
    const std::optional<std::string>& saved() const { return saved_; }

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace scratch
