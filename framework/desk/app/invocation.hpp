#pragma once

// One page command call, as the framework hands it to a handler after the invoke key and the
// access check have passed. A cheap, copyable handle: a task may take a copy to another thread
// and answer from there; the answer is marshalled to the main thread and settles the page's
// promise. The first answer wins; later ones are ignored.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "desk/access/access.hpp"
#include "desk/app/arguments.hpp"
#include "desk/app/window.hpp"
#include "desk/core/guard.hpp"
#include "desk/core/result.hpp"

namespace desk {

class App;

// Refusals, in the framework's own words.
std::string access_refusal(
    std::string_view command);  // "command NAME not allowed on this window or page"
std::string not_found_refusal(std::string_view command);  // "command NAME not found"

// What the page is told when a command's body fails inside (the fault itself is logged).
inline constexpr std::string_view kCommandFault = "command ended abnormally";

class Invocation {
  public:
    const std::string& command() const;
    // The arguments the page passed (normally a JSON object).
    const Json& args() const;
    App app() const;
    // The address of the document that made the call, as it was when it called; it stays that
    // document's whatever its window shows later. Empty for calls made without a page.
    const url::Url& document_address() const;
    const access::CallOrigin& origin() const;
    // The grants that admitted the call.
    const std::vector<const access::CommandGrant*>& grants() const;

    // The calling window: the top-level window whose own web view made the call. Fails with the
    // framework's error when the calling web view is not a window's own web view.
    Result<Window> calling_window() const;

    // The page's arguments, read by type (see Arguments); the getters below are shorthands.
    Arguments arguments() const { return Arguments(command(), args()); }
    Result<std::string> string_arg(std::string_view key) const;
    Result<std::optional<std::string>> optional_string_arg(std::string_view key) const;
    // The required string without a copy, for large arguments: the view stays valid while this
    // invocation (or any copy of it) lives.
    Result<std::string_view> string_arg_view(std::string_view key) const;
    Result<double> number_arg(std::string_view key) const;
    Result<std::optional<double>> optional_number_arg(std::string_view key) const;
    Result<std::uint64_t> u64_arg(std::string_view key) const;
    Result<std::optional<std::uint64_t>> optional_u64_arg(std::string_view key) const;
    Result<bool> bool_arg(std::string_view key) const;
    Result<std::optional<bool>> optional_bool_arg(std::string_view key) const;
    Result<std::optional<Json>> optional_json_arg(std::string_view key) const;

    // Answers. Thread-safe; the first answer wins.
    void resolve(Json value) const;
    void reject(std::string message) const;
    void reject(Error error) const { reject(std::move(error.message)); }
    bool answered() const;

    struct Impl;
    explicit Invocation(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    const std::shared_ptr<Impl>& impl() const { return impl_; }

  private:
    std::shared_ptr<Impl> impl_;
};

namespace detail {
inline std::string&& message_of(std::string&& message) {
    return std::move(message);
}
inline std::string&& message_of(Error&& error) {
    return std::move(error.message);
}
}  // namespace detail

// Answers `invocation` from a result: the value resolves, the error's message rejects.
template <class T, class E>
void answer(const Invocation& invocation, Result<T, E> result) {
    if (!result) {
        invocation.reject(detail::message_of(std::move(result).error()));
    } else if constexpr (std::is_void_v<T>) {
        invocation.resolve(nullptr);
    } else {
        invocation.resolve(Json(std::move(result).value()));
    }
}

// Runs a command body for `call`, on whatever thread the caller is. A body that gives a Result
// answers with it; one that gives nothing answers by itself (now, or later from a task it
// starts). A body that throws is logged and the page told kCommandFault: nothing unwinds into
// the main loop or a task thread.
template <class Body>
void run_command(const Invocation& call, Body&& body) noexcept {
    const bool ran = guarded(call.command(), [&] {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&, const Invocation&>>) {
            body(call);
        } else {
            answer(call, body(call));
        }
    });
    if (!ran) {
        guarded(call.command(), [&] { call.reject(std::string(kCommandFault)); });
    }
}

}  // namespace desk
