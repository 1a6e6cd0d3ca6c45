#include "desk/app/invocation.hpp"

#include <cmath>
#include <limits>

#include "desk/app/app_impl.hpp"
#include "desk/app/channel.hpp"
#include "desk/app/invocation_impl.hpp"
#include "desk/app/window_impl.hpp"

namespace desk {

std::string access_refusal(std::string_view command) {
    return "command " + std::string(command) + " not allowed on this window or page";
}

std::string not_found_refusal(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

std::string argument_error(std::string_view command, std::string_view arg,
                           std::string_view reason) {
    return "invalid args '" + std::string(arg) + "' for command '" + std::string(command) +
           "': " + std::string(reason);
}

std::string to_page_json(const Json& value) {
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

Invocation::Impl::~Impl() {
    if (!message) {
        return;
    }
    // The request is WebKit's and is released on the main thread; once the loop is gone the
    // application releases it at its teardown.
    auto* pending = message;
    message = nullptr;
    if (App::on_main_thread()) {
        g_object_unref(pending);
        return;
    }
    if (app && !app->queue.post([pending] { g_object_unref(pending); })) {
        app->release_on_teardown(G_OBJECT(pending));
    }
}

void Invocation::Impl::send(const std::string& text) {
    if (!message) {
        recorded = text;
        return;
    }
    channel::send_answer(message, text);
}

const std::string& Invocation::command() const {
    return impl_->command;
}
const Json& Invocation::args() const {
    return impl_->args;
}
App Invocation::app() const {
    return App(impl_->app);
}
const url::Url& Invocation::document_address() const {
    return impl_->document_address;
}
const access::CallOrigin& Invocation::origin() const {
    return impl_->origin;
}
const std::vector<const access::CommandGrant*>& Invocation::grants() const {
    return impl_->grants;
}

Result<Window, std::string> Invocation::calling_window() const {
    auto window = impl_->window.lock();
    if (!window) {
        return unexpected("command " + impl_->command +
                          " must be called from a window's own web view");
    }
    return Window(std::move(window));
}

namespace {

// The value under `key`: null when absent or JSON null; an error when the arguments are not an
// object.
Result<const Json*, std::string> lookup(const Invocation& call, std::string_view key) {
    const Json& args = call.args();
    if (!args.is_object()) {
        return unexpected(
            argument_error(call.command(), "args", "arguments must be a JSON object"));
    }
    auto it = args.find(key);
    if (it == args.end() || it->is_null()) {
        return static_cast<const Json*>(nullptr);
    }
    return &*it;
}

std::string missing(const Invocation& call, std::string_view key) {
    return argument_error(call.command(), key, "missing required key " + std::string(key));
}

}  // namespace

Result<std::optional<std::string>, std::string> Invocation::optional_string_arg(
    std::string_view key) const {
    auto value = lookup(*this, key);
    if (!value) {
        return unexpected(std::move(value).error());
    }
    if (!*value) {
        return std::optional<std::string>{};
    }
    if (!(*value)->is_string()) {
        return unexpected(argument_error(command(), key, "expected a string"));
    }
    return std::optional<std::string>((*value)->get<std::string>());
}

Result<std::string, std::string> Invocation::string_arg(std::string_view key) const {
    auto value = optional_string_arg(key);
    if (!value) {
        return unexpected(std::move(value).error());
    }
    if (!*value) {
        return unexpected(missing(*this, key));
    }
    return std::move(**value);
}

Result<std::string_view, std::string> Invocation::string_arg_view(std::string_view key) const {
    auto value = lookup(*this, key);
    if (!value) {
        return unexpected(std::move(value).error());
    }
    if (!*value) {
        return unexpected(missing(*this, key));
    }
    if (!(*value)->is_string()) {
        return unexpected(argument_error(command(), key, "expected a string"));
    }
    return std::string_view((*value)->get_ref<const std::string&>());
}

Result<std::optional<double>, std::string> Invocation::optional_number_arg(
    std::string_view key) const {
    auto value = lookup(*this, key);
    if (!value) {
        return unexpected(std::move(value).error());
    }
    if (!*value) {
        return std::optional<double>{};
    }
    if (!(*value)->is_number()) {
        return unexpected(argument_error(command(), key, "expected a number"));
    }
    return std::optional<double>((*value)->get<double>());
}

Result<double, std::string> Invocation::number_arg(std::string_view key) const {
    auto value = optional_number_arg(key);
    if (!value) {
        return unexpected(std::move(value).error());
    }
    if (!*value) {
        return unexpected(missing(*this, key));
    }
    return **value;
}

Result<std::optional<std::uint64_t>, std::string> Invocation::optional_u64_arg(
    std::string_view key) const {
    auto value = lookup(*this, key);
    if (!value) {
        return unexpected(std::move(value).error());
    }
    if (!*value) {
        return std::optional<std::uint64_t>{};
    }
    const Json& number = **value;
    if (number.is_number_unsigned()) {
        return std::optional<std::uint64_t>(number.get<std::uint64_t>());
    }
    if (number.is_number_integer() && number.get<std::int64_t>() >= 0) {
        return std::optional<std::uint64_t>(static_cast<std::uint64_t>(number.get<std::int64_t>()));
    }
    // Pages write every number as a double; a whole one in range is still an integer.
    if (number.is_number_float()) {
        double d = number.get<double>();
        if (std::isfinite(d) && d >= 0 && d == std::floor(d) && d < 18446744073709551616.0) {
            return std::optional<std::uint64_t>(static_cast<std::uint64_t>(d));
        }
    }
    return unexpected(argument_error(command(), key, "expected an unsigned 64-bit integer"));
}

Result<std::optional<bool>, std::string> Invocation::optional_bool_arg(std::string_view key) const {
    auto value = lookup(*this, key);
    if (!value) {
        return unexpected(std::move(value).error());
    }
    if (!*value) {
        return std::optional<bool>{};
    }
    if (!(*value)->is_boolean()) {
        return unexpected(argument_error(command(), key, "expected a boolean"));
    }
    return std::optional<bool>((*value)->get<bool>());
}

Result<std::optional<Json>, std::string> Invocation::optional_json_arg(std::string_view key) const {
    auto value = lookup(*this, key);
    if (!value) {
        return unexpected(std::move(value).error());
    }
    if (!*value) {
        return std::optional<Json>{};
    }
    return std::optional<Json>(**value);
}

void Invocation::resolve(Json value) const {
    if (impl_->answered.exchange(true)) {
        return;
    }
    std::string text = "o" + to_page_json(value);
    if (App::on_main_thread() || !impl_->message) {
        impl_->send(text);
        return;
    }
    auto impl = impl_;
    impl_->app->queue.post([impl, text = std::move(text)] { impl->send(text); });
}

void Invocation::reject(std::string message) const {
    if (impl_->answered.exchange(true)) {
        return;
    }
    std::string text = "e" + message;
    if (App::on_main_thread() || !impl_->message) {
        impl_->send(text);
        return;
    }
    auto impl = impl_;
    impl_->app->queue.post([impl, text = std::move(text)] { impl->send(text); });
}

bool Invocation::answered() const {
    return impl_->answered.load();
}

Invocation make_detached_invocation(std::string command, Json args) {
    auto impl = std::make_shared<Invocation::Impl>();
    impl->command = std::move(command);
    impl->args = std::move(args);
    return Invocation(std::move(impl));
}

std::string recorded_answer(const Invocation& invocation) {
    return invocation.impl()->recorded;
}

}  // namespace desk
