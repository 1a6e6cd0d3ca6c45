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

#include <nlohmann/json.hpp>

#include "desk/access/access.hpp"
#include "desk/app/window.hpp"
#include "desk/core/result.hpp"

namespace desk {

class App;
using Json = nlohmann::json;

// Argument errors and refusals, in the framework's own words.
std::string access_refusal(
    std::string_view command);  // "command NAME not allowed on this window or page"
std::string not_found_refusal(std::string_view command);  // "command NAME not found"
// "invalid args 'ARG' for command 'NAME': REASON"
std::string argument_error(std::string_view command, std::string_view arg, std::string_view reason);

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
    Result<Window, std::string> calling_window() const;

    // Page arguments. A missing key or JSON null counts as "not given": the required form fails
    // with the argument error, the optional form gives std::nullopt. A value of the wrong JSON
    // type, or arguments that are not a JSON object, fail with the argument error.
    Result<std::string, std::string> string_arg(std::string_view key) const;
    Result<std::optional<std::string>, std::string> optional_string_arg(std::string_view key) const;
    // The required string without a copy, for large arguments: the view stays valid while this
    // invocation (or any copy of it) lives.
    Result<std::string_view, std::string> string_arg_view(std::string_view key) const;
    Result<double, std::string> number_arg(std::string_view key) const;
    Result<std::optional<double>, std::string> optional_number_arg(std::string_view key) const;
    // Unsigned 64-bit integers: negative or fractional numbers are the wrong type.
    Result<std::optional<std::uint64_t>, std::string> optional_u64_arg(std::string_view key) const;
    Result<std::optional<bool>, std::string> optional_bool_arg(std::string_view key) const;
    Result<std::optional<Json>, std::string> optional_json_arg(std::string_view key) const;

    // Answers. Thread-safe; the first answer wins.
    void resolve(Json value) const;
    void reject(std::string message) const;
    bool answered() const;

    struct Impl;
    explicit Invocation(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    const std::shared_ptr<Impl>& impl() const { return impl_; }

  private:
    std::shared_ptr<Impl> impl_;
};

// Answers `invocation` from a result: the value resolves, the message rejects.
template <class T>
void answer(const Invocation& invocation, Result<T, std::string> result) {
    if (result) {
        invocation.resolve(Json(std::move(result).value()));
    } else {
        invocation.reject(std::move(result).error());
    }
}

}  // namespace desk
