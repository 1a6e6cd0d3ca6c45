#pragma once

// Errors as values. A `Result<T, E>` holds either a value or an error; no exceptions cross the
// GTK main loop or C callbacks. `E` defaults to `Error`, a message for people; modules that need
// callers to tell failures apart use a small enum (or a struct with an enum and a message).

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace desk {

struct Error {
    std::string message;
};

template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return {std::forward<E>(error)};
}

// Shorthand for the common case: `return desk::fail("bad address");`
inline Unexpected<Error> fail(std::string message) {
    return {Error{std::move(message)}};
}

template <class T, class E = Error>
class [[nodiscard]] Result {
  public:
    using value_type = T;
    using error_type = E;

    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class G, class = std::enable_if_t<std::is_constructible_v<E, G&&>>>
    Result(Unexpected<G> error) : state_(std::in_place_index<1>, std::move(error.error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& {
        assert(!has_value());
        return std::get<1>(state_);
    }
    E&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(state_));
    }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

  private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class G, class = std::enable_if_t<std::is_constructible_v<E, G&&>>>
    Result(Unexpected<G> error) : error_(std::move(error.error)), failed_(true) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }

    const E& error() const& {
        assert(failed_);
        return error_;
    }
    E&& error() && {
        assert(failed_);
        return std::move(error_);
    }

  private:
    E error_{};
    bool failed_ = false;
};

}  // namespace desk

// The one early return: `DESK_TRY(name, expr);` unwraps a Result into `name`, and
// `DESK_TRY(expr);` checks a Result<void>; on an error either returns it from the enclosing
// function (which must return a Result with the same error type).
#define DESK_TRY(...) \
    DESK_TRY_PICK_(__VA_ARGS__, DESK_TRY_VALUE_, DESK_TRY_VOID_, unused)(__VA_ARGS__)

#define DESK_TRY_PICK_(first, second, macro, ...) macro
#define DESK_TRY_VALUE_(name, expr)                                   \
    auto name##_result_ = (expr);                                     \
    if (!name##_result_) {                                            \
        return ::desk::unexpected(std::move(name##_result_).error()); \
    }                                                                 \
    auto name = std::move(name##_result_).value()
#define DESK_TRY_VOID_(expr)                                                \
    do {                                                                    \
        auto desk_try_result_ = (expr);                                     \
        if (!desk_try_result_) {                                            \
            return ::desk::unexpected(std::move(desk_try_result_).error()); \
        }                                                                   \
    } while (false)
