/*
 * Runs a web view in an off-screen window and turns WebKit's asynchronous loads and script runs
 * into calls that wait for their result. Each call starts the work and then turns the main loop in
 * spin_until, while signal handlers and callbacks on the same thread record the outcome. Loads are
 * seen through a counter of finished loads, scripts through a PendingEvaluation on the caller's
 * stack. The address of the harness's own load is kept while it runs, so that the policy handler
 * can tell it from navigations by the page. GTK must be initialised through ensure_gtk before a
 * harness is made.
 */
#include "webview_harness.hpp"

#include <jsc/jsc.h>

#include <cstdio>
#include <memory>

namespace talvo::testing_support {
namespace {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Needs no null check, since unique_ptr calls its deleter only for a non-null pointer.
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer data) const { g_free(data); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Takes the bytes with their length, because a C string would end at the first NUL inside the
// value. A failed conversion gives an empty string.
std::string string_bytes(JSCValue* value) {
    GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
    if (!bytes) {
        return {};
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data != nullptr ? data : "", size);
}

struct PendingEvaluation {
    bool done = false;
    ScriptResult result;
    std::vector<std::string> strings;
    bool want_strings = false;
};

// Runs inside the wait of evaluate or evaluate_strings. An exception in the script arrives as a
// null value with the message in the error, which the finish call hands over to be freed here.
void on_evaluated(GObject* source, GAsyncResult* async_result, gpointer data) {
    auto* pending = static_cast<PendingEvaluation*>(data);
    GError* raw_error = nullptr;
    GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
        WEBKIT_WEB_VIEW(source), async_result, &raw_error));
    GErrorPtr error(raw_error);
    // Setting this before the result is filled in does no harm: the waiter looks at it only after
    // this callback has returned to the main loop.
    pending->done = true;
    if (!value) {
        pending->result.ok = false;
        pending->result.error = error ? error->message : "no value";
        return;
    }
    pending->result.ok = true;
    // With want_strings set, a value that is not an array takes the branches below and leaves
    // strings empty while ok is true, so a caller should check the size it gets.
    if (pending->want_strings && jsc_value_is_array(value.get())) {
        GObjectPtr<JSCValue> length(jsc_value_object_get_property(value.get(), "length"));
        const int count = jsc_value_to_int32(length.get());
        for (int i = 0; i < count; ++i) {
            GObjectPtr<JSCValue> item(
                jsc_value_object_get_property_at_index(value.get(), static_cast<guint>(i)));
            pending->strings.push_back(string_bytes(item.get()));
        }
    } else if (jsc_value_is_string(value.get())) {
        pending->result.value = string_bytes(value.get());
    } else if (jsc_value_is_undefined(value.get())) {
        // undefined has no JSON form, so it is reported by name and looks the same as the string
        // "undefined".
        pending->result.value = "undefined";
    } else {
        GCharPtr json(jsc_value_to_json(value.get(), 0));
        pending->result.value = json ? json.get() : "";
    }
}

}  // namespace

bool ensure_gtk() {
    // The static runs the check once, so a failure is remembered too and later calls do not try
    // again.
    static const bool ready = [] { return gtk_init_check(nullptr, nullptr) != FALSE; }();
    return ready;
}

WebViewHarness::WebViewHarness(HarnessOptions options) : options_(std::move(options)) {
    // The scripts go in before the view exists, so they are in place for its first document. The
    // view takes its own reference to the manager, and this one ends with the constructor.
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    for (const std::string& source : options_.user_scripts) {
        WebKitUserScript* script = webkit_user_script_new(
            source.c_str(),
            options_.inject_into == InjectInto::top_frame ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                          : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        webkit_user_script_unref(script);
    }
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content.get(), nullptr));
    // A new widget has a floating reference, which the container would otherwise take over.
    // Sinking it here gives the harness its own, so view_ stays valid after the window is
    // destroyed.
    g_object_ref_sink(view_);
    window_ = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
    gtk_widget_set_size_request(GTK_WIDGET(view_), options_.width, options_.height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

WebViewHarness::~WebViewHarness() {
    // Handlers go first, so that no signal sent during teardown reaches a harness that is being
    // destroyed. The window then drops its reference to the view, and the harness drops its own
    // last.
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
    g_object_unref(view_);
    // Let the web process see the view go before the next test makes one.
    spin_for(std::chrono::milliseconds(20));
}

// Returning FALSE leaves the decision to WebKit's default handling; TRUE says it was made here.
// Decisions on new windows and responses are left to the default in both modes.
gboolean WebViewHarness::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self_pointer) {
    auto* self = static_cast<WebViewHarness*>(self_pointer);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    if (self->options_.page_navigations == PageNavigations::allow) {
        return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The address is good for one pass only. If the page later navigates to the very address it
    // was loaded from, that is recorded and blocked like any other.
    if (!self->own_uri_.empty() && uri == self->own_uri_) {
        self->own_uri_.clear();
        return FALSE;
    }
    self->blocked_.push_back(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void WebViewHarness::on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event,
                                     gpointer self_pointer) {
    // WebKit sends this event after a failed load as well, so the counter, and a true result from
    // the load calls, mean that a load ended, not that it succeeded.
    if (event == WEBKIT_LOAD_FINISHED) {
        ++static_cast<WebViewHarness*>(self_pointer)->finished_loads_;
    }
}

bool WebViewHarness::load_html(const std::string& html, const std::string& base_uri,
                               std::chrono::milliseconds timeout) {
    // Read before the load starts, so that only a finish after this point ends the wait: with 3
    // loads done, it waits for the fourth.
    const int before = finished_loads_;
    own_uri_ = base_uri;
    webkit_web_view_load_html(view_, html.c_str(), base_uri.c_str());
    const bool finished = spin_until([&] { return finished_loads_ > before; }, timeout);
    // The policy handler does not use up the address in allow mode or when no decision came in
    // time. Left set, it would let a later navigation by the page through.
    own_uri_.clear();
    return finished;
}

bool WebViewHarness::load_uri(const std::string& uri, std::chrono::milliseconds timeout) {
    const int before = finished_loads_;
    own_uri_ = uri;
    webkit_web_view_load_uri(view_, uri.c_str());
    const bool finished = spin_until([&] { return finished_loads_ > before; }, timeout);
    own_uri_.clear();
    return finished;
}

bool WebViewHarness::wait_for_load_finished(std::chrono::milliseconds timeout) {
    // A load that finished during an earlier wait, such as the one inside evaluate, is already
    // counted here and will not end this wait.
    const int before = finished_loads_;
    return spin_until([&] { return finished_loads_ > before; }, timeout);
}

ScriptResult WebViewHarness::evaluate(const std::string& script,
                                      std::chrono::milliseconds timeout) {
    PendingEvaluation pending;
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, on_evaluated, &pending);
    if (!spin_until([&] { return pending.done; }, timeout)) {
        // The callback still points at `pending`: wait for it rather than leave it dangling.
        spin_until([&] { return pending.done; }, std::chrono::milliseconds(60000));
        // Reported as a timeout even if the result came during the longer wait; a late value is
        // dropped.
        return ScriptResult{false, {}, "timed out"};
    }
    return pending.result;
}

std::optional<std::string> WebViewHarness::evaluate_string(const std::string& script) {
    ScriptResult result = evaluate(script);
    if (!result.ok) {
        std::fprintf(stderr, "script failed: %s\n", result.error.c_str());
        return std::nullopt;
    }
    // The type is not checked: a script that gives the number 5 returns the text "5".
    return result.value;
}

std::optional<std::vector<std::string>> WebViewHarness::evaluate_strings(
    const std::string& script) {
    PendingEvaluation pending;
    pending.want_strings = true;
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, on_evaluated, &pending);
    spin_until([&] { return pending.done; }, std::chrono::milliseconds(60000));
    if (!pending.result.ok) {
        std::fprintf(stderr, "script failed: %s\n", pending.result.error.c_str());
        return std::nullopt;
    }
    return pending.strings;
}

// The condition is tested before the clock, so one that already holds gives true even with a zero
// timeout. Callbacks and signal handlers run from within this loop.
bool WebViewHarness::spin_until(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // The iteration does not block, so the deadline is still noticed when no events arrive.
        // The sleep of one millisecond keeps an idle wait from using a whole core.
        if (!g_main_context_iteration(nullptr, FALSE)) {
            g_usleep(1000);
        }
    }
    return true;
}

void WebViewHarness::spin_for(std::chrono::milliseconds duration) {
    // The condition never holds, so the full duration passes, with events handled meanwhile as a
    // plain sleep would not do.
    spin_until([] { return false; }, duration);
}

std::string json_quote(const std::string& utf8) {
    std::string out = "\"";
    // With a signed char, bytes from 0x80 up would be negative and fall into the control branch
    // below; unsigned, they are copied through as UTF-8.
    for (const unsigned char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace talvo::testing_support
