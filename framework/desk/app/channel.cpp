#include "desk/app/channel.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "desk/app/app_impl.hpp"
#include "desk/app/invocation_impl.hpp"
#include "desk/app/webkit_compat.hpp"
#include "desk/core/json_reader.hpp"
#include "desk/url/url.hpp"
#include "page_interface.hpp"

namespace desk::channel {

std::string make_invoke_key() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fputs("desk: no randomness for the invoke key\n", stderr);
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char byte : bytes) {
        key.push_back(kHex[byte >> 4]);
        key.push_back(kHex[byte & 15]);
    }
    return key;
}

bool key_matches(std::string_view expected, std::string_view given) {
    unsigned char difference = expected.size() == given.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        unsigned char other = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= static_cast<unsigned char>(expected[i]) ^ other;
    }
    return difference == 0 && !expected.empty();
}

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A request that must get no answer: keep its reply (see webkit_compat.hpp).
void drop(Window::Impl& window, WebKitScriptMessageReply* reply) {
    if (compat::kReleasedReplyAnswersPage) {
        window.held_replies.push_back(webkit_script_message_reply_ref(reply));
    }
}

access::CallOrigin origin_of(const url::Url& address) {
    if (address.scheme == kLocalScheme) {
        return access::CallOrigin::local();
    }
    return access::CallOrigin::remote(address);
}

void route(App::Impl& app, const Invocation& call) {
    const std::string& name = call.command();
    try {
        if (name.find('.') != std::string::npos) {
            if (const auto* handler = app.registry.find(name)) {
                (*handler)(call);
            } else {
                call.reject(not_found_refusal(name));
            }
            return;
        }
        if (!app.handler || !app.handler(call)) {
            call.reject(not_found_refusal(name));
        }
    } catch (const std::exception& error) {
        call.reject("command " + name + " failed: " + error.what());
    } catch (...) {
        call.reject("command " + name + " failed");
    }
}

// The request's parts, each its own string: the invoke key, the command name as JSON text and
// the arguments as JSON text.
enum class RequestPart : unsigned { Key = 0, Command = 1, Args = 2, Count = 3 };

// The part's value when it is a string; null otherwise. Only after is_request_shape.
glib::ObjectPtr<JSCValue> request_part(JSCValue* request, RequestPart part) {
    auto value = glib::ObjectPtr<JSCValue>::adopt(
        jsc_value_object_get_property_at_index(request, static_cast<unsigned>(part)));
    if (!value || !jsc_value_is_string(value.get())) {
        return {};
    }
    return value;
}

// An array of exactly the request's parts; anything else is not a request of the page interface.
bool is_request_shape(JSCValue* request) {
    if (!jsc_value_is_array(request)) {
        return false;
    }
    auto length =
        glib::ObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(request, "length"));
    return length && jsc_value_is_number(length.get()) &&
           jsc_value_to_double(length.get()) == static_cast<double>(RequestPart::Count);
}

// The whole key text with its length, so that a NUL inside cannot cut it short to a match.
bool has_invoke_key(JSCValue* request, std::string_view invoke_key) {
    auto part = request_part(request, RequestPart::Key);
    if (!part) {
        return false;
    }
    GBytes* bytes = jsc_value_to_string_as_bytes(part.get());
    if (!bytes) {
        return false;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    bool matches = key_matches(invoke_key, std::string_view(data ? data : "", data ? size : 0));
    g_bytes_unref(bytes);
    return matches;
}

// A JSON text part read into its value.
std::optional<Json> read_json_part(JSCValue* request, RequestPart which) {
    auto part = request_part(request, which);
    if (!part) {
        return std::nullopt;
    }
    // The text is read in place: its one copy out of the script engine is the only one before
    // the arguments' strings are moved into their values.
    glib::CharPtr text(jsc_value_to_string(part.get()));
    auto parsed = json::read(text ? std::string_view(text.get()) : std::string_view());
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

// A request read from the page: the command name and its arguments.
struct Request {
    std::string command;
    Json args;
};

// The text form, for requests with small arguments: {"k": key, "c": name, "a": arguments}.
std::optional<Request> read_text_request(JSCValue* value, std::string_view invoke_key) {
    glib::CharPtr text(jsc_value_to_string(value));
    auto parsed = json::read(text ? std::string_view(text.get()) : std::string_view());
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    Json& message = *parsed;
    auto key = message.find("k");
    auto name = message.find("c");
    auto args = message.find("a");
    if (key == message.end() || !key->is_string() ||
        !key_matches(invoke_key, key->get_ref<const std::string&>()) || name == message.end() ||
        !name->is_string() || args == message.end()) {
        return std::nullopt;
    }
    return Request{std::move(name->get_ref<std::string&>()), std::move(*args)};
}

// The array form, for large arguments: [key, name as JSON text, arguments as JSON text].
std::optional<Request> read_array_request(JSCValue* value, std::string_view invoke_key) {
    if (!is_request_shape(value) || !has_invoke_key(value, invoke_key)) {
        return std::nullopt;
    }
    auto name = read_json_part(value, RequestPart::Command);
    if (!name || !name->is_string()) {
        return std::nullopt;
    }
    auto args = read_json_part(value, RequestPart::Args);
    if (!args) {
        return std::nullopt;
    }
    return Request{std::move(name->get_ref<std::string&>()), std::move(*args)};
}

gboolean on_script_message_with_reply_received(WebKitUserContentManager*, JSCValue* value,
                                               WebKitScriptMessageReply* reply, gpointer data) {
    auto* window = static_cast<Window::Impl*>(data);
    try {
        auto app = window->app.lock();
        if (!app || !window->alive) {
            drop(*window, reply);
            return TRUE;
        }
        auto request = jsc_value_is_string(value) ? read_text_request(value, app->invoke_key)
                                                  : read_array_request(value, app->invoke_key);
        if (!request) {
            drop(*window, reply);
            return TRUE;
        }

        auto impl = std::make_shared<Invocation::Impl>();
        impl->command = std::move(request->command);
        impl->args = std::move(request->args);
        impl->app = app;
        impl->window = app->find_window(window->label);
        impl->reply = webkit_script_message_reply_ref(reply);
        impl->js_context = glib::ObjectPtr<JSCContext>::retain(jsc_value_get_context(value));
        Invocation call(impl);

        // The calling page's origin is that of the document the web view shows.
        auto address = url::parse(current_document_address(*window));
        if (!address) {
            call.reject(access_refusal(impl->command));
            return TRUE;
        }
        impl->origin = origin_of(*address);
        impl->grants = access::check(app->description.tables, impl->command, window->label,
                                     window->label, impl->origin);
        if (impl->grants.empty()) {
            call.reject(access_refusal(impl->command));
            return TRUE;
        }
        route(*app, call);
    } catch (...) {
        // Nothing may unwind into WebKit; an unanswerable request gets no answer.
    }
    return TRUE;
}

}  // namespace

std::string page_interface_script(std::string_view invoke_key) {
    std::string script(embedded::page_interface_js);
    replace_all(script, "__DESK_CHANNEL__", kHandlerName);
    replace_all(script, "__DESK_INVOKE_KEY__", invoke_key);
    return script;
}

bool attach(Window::Impl& window) {
    WebKitUserContentManager* manager = window.content_manager.get();
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            manager, kHandlerName, nullptr)) {
        return false;
    }
    std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_script_message_with_reply_received),
                     &window);
    return true;
}

}  // namespace desk::channel
