#include "desk/app/channel.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "desk/app/app_impl.hpp"
#include "desk/app/invocation_impl.hpp"
#include "desk/core/compiler_quirks.hpp"
#include "desk/core/guard.hpp"
#include "desk/core/heap_policy.hpp"
#include "desk/core/json_reader.hpp"
#include "desk/core/text.hpp"
#include "desk/url/url.hpp"
#include "desk/webext/protocol.hpp"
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

std::string_view page_interface_script() {
    return embedded::page_interface_js;
}

std::optional<std::string> replace_lone_surrogates(std::string_view text) {
    auto hex_value = [&](std::size_t at) -> int {
        if (at + 4 > text.size()) {
            return -1;
        }
        int value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const auto digit = desk::text::hex_digit_value(text[i]);
            if (!digit) {
                return -1;
            }
            value = value * 16 + int(*digit);
        }
        return value;
    };
    auto is_high = [](int unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    auto is_low = [](int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    std::string out;
    bool replaced = false;
    bool in_string = false;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string) {
            in_string = c == '"';
            continue;
        }
        if (c == '"') {
            in_string = false;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            continue;
        }
        if (text[i + 1] != 'u') {
            ++i;  // an escaped character, perhaps a quote
            continue;
        }
        const int unit = hex_value(i + 2);
        if (is_high(unit) && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
            is_low(hex_value(i + 8))) {
            i += 11;  // a whole pair
            continue;
        }
        if (is_high(unit) || is_low(unit)) {
            out.append(text.substr(copied, i - copied));
            out.append("\\ufffd");
            copied = i + 6;
            replaced = true;
        }
        i += 5;
    }
    if (!replaced) {
        return std::nullopt;
    }
    out.append(text.substr(copied));
    return out;
}

namespace {

access::CallOrigin origin_of(const url::Url& address) {
    if (address.scheme == kLocalScheme) {
        return access::CallOrigin::local();
    }
    return access::CallOrigin::remote(address);
}

void route(App::Impl& app, const Invocation& call) {
    const std::string& name = call.command();
    // A handler that throws is logged and the page told the framework's fault, never the
    // exception's own text.
    const bool ran = guarded(name, [&] {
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
    });
    if (!ran) {
        guarded(name, [&] { call.reject(std::string(kCommandFault)); });
    }
}

std::string_view string_child(GVariant* tuple, gsize index) {
    GVariant* child = g_variant_get_child_value(tuple, index);
    gsize length = 0;
    // The child shares the tuple's data, which lives as long as the message.
    const char* text = g_variant_get_string(child, &length);
    g_variant_unref(child);
    return {text, length};
}

// A byte-array child as text, unchecked: the JSON reader checks it.
std::string_view bytes_child(GVariant* tuple, gsize index) {
    GVariant* child = g_variant_get_child_value(tuple, index);
    gsize length = 0;
    const void* data = g_variant_get_fixed_array(child, &length, 1);
    g_variant_unref(child);
    return {static_cast<const char*>(data), length};
}

std::uint64_t token_child(GVariant* tuple, gsize index) {
    GVariant* child = g_variant_get_child_value(tuple, index);
    const std::uint64_t token = g_variant_get_uint64(child);
    g_variant_unref(child);
    return token;
}

// The arguments' JSON text read into their value. A lone surrogate escape (which the page's
// JSON.stringify writes for a lone surrogate in a string) reads as U+FFFD.
std::optional<Json> read_arguments(std::string_view text) {
    auto parsed = json::read(text);
    if (parsed) {
        return std::move(*parsed);
    }
    if (auto repaired = replace_lone_surrogates(text)) {
        if (auto again = json::read(*repaired)) {
            return std::move(*again);
        }
    }
    return std::nullopt;
}

// A document of the window offers itself; only the document that the window has just committed
// is taken, by its address.
void on_document_offered(Window::Impl& window, GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ts)"))) {
        return;
    }
    const std::uint64_t token = token_child(parameters, 0);
    const std::string_view address = string_child(parameters, 1);
    if (!window.awaited_document || *window.awaited_document != address || token == 0) {
        return;
    }
    window.awaited_document.reset();
    window.document.token = token;
    window.document.address_text = std::string(address);
    auto parsed = url::parse(address);
    window.document.address = parsed ? std::optional<url::Url>(std::move(*parsed)) : std::nullopt;
}

// Where a call's answer goes: the reply to its own request, or the window's next answers to a
// batch of its document.
struct Reply {
    WebKitUserMessage* request = nullptr;  // borrowed; none for a batched call
    std::uint64_t call = 0;                // the call's number
};

void answer(const std::shared_ptr<Window::Impl>& window, std::uint64_t document, const Reply& reply,
            std::string_view text) {
    if (reply.request) {
        send_answer(reply.request, reply.call, text);
    } else {
        queue_answer(window, document, reply.call, text);
    }
}

// One call of the document `token`, which stamped it with `address`.
void take_call(const std::shared_ptr<Window::Impl>& self, const std::shared_ptr<App::Impl>& app,
               std::uint64_t token, std::string_view address, std::string_view name_text,
               std::string_view args_text, const Reply& reply) {
    Window::Impl& window = *self;
    if (!window.alive) {
        return;
    }
    // The name comes as JSON text, so that every string a page may pass arrives whole.
    auto name_value = read_arguments(name_text);
    if (!name_value || !name_value->is_string()) {
        answer(self, token, reply, "emalformed request");
        return;
    }
    const std::string& name = name_value->get_ref<const std::string&>();

    // A call counts only from the window's committed document, judged by the address that
    // document had when it was committed: never by what the web view shows while another load
    // is under way.
    const bool current = token != 0 && token == window.document.token &&
                         address == window.document.address_text && window.document.address;
    if (!current) {
        DESK_GCC12_BOGUS_RESTRICT(answer(self, token, reply, "e" + access_refusal(name));)
        return;
    }
    const url::Url* caller = &*window.document.address;
    auto origin = origin_of(*caller);
    auto grants = access::check(app->description.tables, name, window.label, window.label, origin);
    if (grants.empty()) {
        DESK_GCC12_BOGUS_RESTRICT(answer(self, token, reply, "e" + access_refusal(name));)
        return;
    }
    if (args_text.size() >= kLargeMessageBytes) {
        keep_large_buffers();
    }
    auto args = read_arguments(args_text);
    if (!args) {
        DESK_GCC12_BOGUS_RESTRICT(
            answer(self, token, reply,
                   "e" + argument_error(name, "args", "arguments are not JSON text"));)
        return;
    }

    auto impl = std::make_shared<Invocation::Impl>();
    impl->command = std::move(name_value->get_ref<std::string&>());
    impl->args = std::move(*args);
    impl->app = app;
    impl->window = self;
    impl->document = token;
    impl->document_address = *caller;
    impl->origin = std::move(origin);
    impl->grants = std::move(grants);
    impl->call = reply.call;
    if (reply.request) {
        impl->message = WEBKIT_USER_MESSAGE(g_object_ref(reply.request));
    }
    route(*app, Invocation(std::move(impl)));
}

// The application and the window that a request of the framework's extension is for: both
// living, `parameters` of `type` and led by the invoke key. Anything else gets no answer.
struct RequestTarget {
    std::shared_ptr<App::Impl> app;
    std::shared_ptr<Window::Impl> window;
};

std::optional<RequestTarget> request_target(Window::Impl& window, GVariant* parameters,
                                            const char* type) {
    auto app = window.app.lock();
    if (!app || !window.alive || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(type)) ||
        !key_matches(app->invoke_key, string_child(parameters, 0))) {
        return std::nullopt;
    }
    auto self = app->find_window(window.label);
    if (!self) {
        return std::nullopt;
    }
    return RequestTarget{std::move(app), std::move(self)};
}

void on_call(Window::Impl& window, WebKitUserMessage* message, GVariant* parameters) {
    const auto target = request_target(window, parameters, "(ststayay)");
    if (!target) {
        return;
    }
    take_call(target->window, target->app, token_child(parameters, 1), string_child(parameters, 2),
              bytes_child(parameters, 4), bytes_child(parameters, 5),
              Reply{message, token_child(parameters, 3)});
}

void on_calls(Window::Impl& window, GVariant* parameters) {
    const auto target = request_target(window, parameters, "(stsa(tayay))");
    if (!target) {
        return;
    }
    const std::uint64_t token = token_child(parameters, 1);
    const std::string_view address = string_child(parameters, 2);
    GVariant* calls = g_variant_get_child_value(parameters, 3);
    const gsize count = g_variant_n_children(calls);
    for (gsize i = 0; i < count && window.alive; ++i) {
        GVariant* call = g_variant_get_child_value(calls, i);
        const std::uint64_t number = token_child(call, 0);
        // A call the window cannot answer is left out rather than the rest with it.
        guarded("a batched call", [&] {
            take_call(target->window, target->app, token, address, bytes_child(call, 1),
                      bytes_child(call, 2), Reply{nullptr, number});
        });
        g_variant_unref(call);
    }
    g_variant_unref(calls);
}

gboolean on_user_message_received(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto* window = static_cast<Window::Impl*>(data);
    // Nothing may unwind into WebKit; an unanswerable request gets no answer.
    gboolean handled = FALSE;
    guarded("on_user_message_received", [&] {
        const char* name = webkit_user_message_get_name(message);
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (!name || !parameters) {
            return;
        }
        if (std::strcmp(name, webext::kCallMessage) == 0) {
            on_call(*window, message, parameters);
            handled = TRUE;
        } else if (std::strcmp(name, webext::kCallsMessage) == 0) {
            on_calls(*window, parameters);
            handled = TRUE;
        } else if (std::strcmp(name, webext::kDocumentMessage) == 0) {
            on_document_offered(*window, parameters);
            handled = TRUE;
        }
    });
    return handled;
}

}  // namespace

namespace {

// One answer as the extension reads it: the call's number, then 1 and the value's JSON text or
// 0 and the message as a JSON string (NULs kept, invalid UTF-8 as U+FFFD).
std::string answer_entry(std::uint64_t call, std::string_view text) {
    std::string entry = std::to_string(call);
    if (text.size() > 1 && text[0] == 'o') {
        entry += ",1,";
        entry.append(text.substr(1));
    } else {
        entry += ",0,";
        entry += to_page_json(Json(std::string(text.empty() ? text : text.substr(1))));
    }
    return entry;
}

GVariant* byte_array(std::string_view bytes) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), sizeof(char));
}

// Sends the window's queued answers, one message for each document and up to the batch limit.
void send_queued_answers(Window::Impl& window) {
    std::vector<QueuedAnswer> answers = std::move(window.queued_answers);
    window.queued_answers.clear();
    if (!window.alive || !window.webview) {
        return;
    }
    std::size_t next = 0;
    std::string list;
    while (next < answers.size()) {
        const std::uint64_t document = answers[next].document;
        list.clear();
        list.push_back('[');
        for (unsigned taken = 0; next < answers.size() && answers[next].document == document &&
                                 taken < webext::kBatchLimit;
             ++next, ++taken) {
            if (taken > 0) {
                list += ',';
            }
            list += answers[next].entry;
        }
        list += ']';
        WebKitUserMessage* message = webkit_user_message_new(
            webext::kAnswersMessage,
            g_variant_new("(t@ay)", static_cast<guint64>(document), byte_array(list)));
        webkit_web_view_send_message_to_page(window.webview, message, nullptr, nullptr, nullptr);
    }
}

gboolean on_answers_due(gpointer data) {
    guarded("on_answers_due", [&] {
        if (auto window = static_cast<std::weak_ptr<Window::Impl>*>(data)->lock()) {
            window->answers_source = 0;
            send_queued_answers(*window);
        }
    });
    return G_SOURCE_REMOVE;
}

void free_window_reference(gpointer data) {
    delete static_cast<std::weak_ptr<Window::Impl>*>(data);
}

}  // namespace

void send_answer(WebKitUserMessage* request, std::uint64_t call, std::string_view text) {
    std::string list(1, '[');
    list.append(answer_entry(call, text));
    list.push_back(']');
    GVariant* data = byte_array(list);
    webkit_user_message_send_reply(
        request, webkit_user_message_new(webext::kAnswerMessage, g_variant_new_tuple(&data, 1)));
}

void queue_answer(const std::shared_ptr<Window::Impl>& window, std::uint64_t document,
                  std::uint64_t call, std::string_view text) {
    if (!window->alive) {
        return;
    }
    window->queued_answers.push_back({document, answer_entry(call, text)});
    if (window->answers_source == 0) {
        window->answers_source =
            g_idle_add_full(G_PRIORITY_DEFAULT, on_answers_due,
                            new std::weak_ptr<Window::Impl>(window), free_window_reference);
    }
}

void drop_queued_answers(Window::Impl& window) {
    window.queued_answers.clear();
    if (window.answers_source != 0) {
        g_source_remove(window.answers_source);
        window.answers_source = 0;
    }
}

void attach(Window::Impl& window) {
    g_signal_connect(window.webview, "user-message-received", G_CALLBACK(on_user_message_received),
                     &window);
}

void document_committed(Window::Impl& window) {
    // The old document's calls are refused from now on, whichever web process still runs it.
    window.document = {};
    // The main resource names the document itself; the view names the address it stands for,
    // which differs for a page shown in place of a failed address.
    WebKitWebResource* resource = webkit_web_view_get_main_resource(window.webview);
    const gchar* uri = resource ? webkit_web_resource_get_uri(resource) : nullptr;
    if (uri == nullptr) {
        uri = webkit_web_view_get_uri(window.webview);
    }
    window.awaited_document = std::string(uri ? uri : "");
}

}  // namespace desk::channel
