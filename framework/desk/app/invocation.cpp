#include "desk/app/invocation.hpp"

#include "desk/app/app_impl.hpp"
#include "desk/app/channel.hpp"
#include "desk/app/invocation_impl.hpp"
#include "desk/app/window_impl.hpp"
#include "desk/core/compiler_quirks.hpp"

namespace desk {

std::string access_refusal(std::string_view command) {
    return "command " + std::string(command) + " not allowed on this window or page";
}

std::string not_found_refusal(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

std::string to_page_json(const Json& value) {
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

Invocation::Impl::~Impl() {
    if (batched() && !answered.load()) {
        // A batched call has no request whose release tells the page: it is told the fault.
        auto deliver = [window = window, document = document, call = call] {
            if (auto target = window.lock()) {
                channel::queue_answer(target, document, call, "e" + std::string(kCommandFault));
            }
        };
        if (App::on_main_thread()) {
            deliver();
        } else if (app) {
            app->queue.post(std::move(deliver));
        }
    }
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
    if (message) {
        channel::send_answer(message, call, text);
    } else if (call != 0) {
        if (auto target = window.lock()) {
            channel::queue_answer(target, document, call, text);
        }
    } else {
        recorded = text;
    }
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

Result<Window> Invocation::calling_window() const {
    auto window = impl_->window.lock();
    if (!window) {
        return fail("command " + impl_->command + " must be called from a window's own web view");
    }
    return Window(std::move(window));
}

Result<std::optional<std::string>> Invocation::optional_string_arg(std::string_view key) const {
    return arguments().optional_string(key);
}
Result<std::string> Invocation::string_arg(std::string_view key) const {
    return arguments().string(key);
}
Result<std::string_view> Invocation::string_arg_view(std::string_view key) const {
    return arguments().string_view(key);
}
Result<std::optional<double>> Invocation::optional_number_arg(std::string_view key) const {
    return arguments().optional_number(key);
}
Result<double> Invocation::number_arg(std::string_view key) const {
    return arguments().number(key);
}
Result<std::optional<std::uint64_t>> Invocation::optional_u64_arg(std::string_view key) const {
    return arguments().optional_u64(key);
}
Result<std::uint64_t> Invocation::u64_arg(std::string_view key) const {
    return arguments().u64(key);
}
Result<std::optional<bool>> Invocation::optional_bool_arg(std::string_view key) const {
    return arguments().optional_boolean(key);
}
Result<bool> Invocation::bool_arg(std::string_view key) const {
    return arguments().boolean(key);
}
Result<std::optional<Json>> Invocation::optional_json_arg(std::string_view key) const {
    return arguments().optional_json(key);
}

void Invocation::resolve(Json value) const {
    if (impl_->answered.exchange(true)) {
        return;
    }
    DESK_GCC12_BOGUS_RESTRICT(std::string text = "o" + to_page_json(value);)
    if (App::on_main_thread() || !impl_->answers_page()) {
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
    if (App::on_main_thread() || !impl_->answers_page()) {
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
