#include "main/offline/offline_page.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "desk/core/guard.hpp"
#include "desk/core/text.hpp"
#include "main/page_scripts/page_scripts.hpp"
#include "talvo_page_scripts_assets.hpp"

namespace talvo {

std::string escape_html_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string write_retry_address(std::string_view retry_address) {
    return write_script_text(retry_address, ScriptContext::HtmlScriptElement);
}

std::string render_offline_page(std::string_view title, int status,
                                std::string_view retry_address) {
    const std::string escaped_title = escape_html_text(desk::text::to_valid_utf8(title));
    const std::string escaped_status = escape_html_text(std::to_string(status));
    const std::string written_address = write_retry_address(retry_address);
    return fill_template(assets::offline_html, {{"TITLE", escaped_title},
                                                {"ERROR_STATUS", escaped_status},
                                                {"RETRY_ADDRESS", written_address}});
}

namespace {

// What the handlers of one web view share: the page's context, and the HTTP error answer whose
// main-frame load was just refused, until its load fails.
struct OfflinePageHook {
    OfflinePageContext context;
    std::optional<WebErrorStatus> refused_answer;
};
using SharedHook = std::shared_ptr<OfflinePageHook>;

OfflinePageHook& hook_of(gpointer user_data) {
    return **static_cast<SharedHook*>(user_data);
}

// The page is handed over as a document of its own with no site address (about:blank, whose
// origin is opaque): no capability admits it, the page scripts do not take it for a portal page,
// and nothing it does can reach the portal's storage. Shown in place of the failed address, so
// the history entry keeps that address: Back leaves the page, Forward and Reload try the address
// again.
void show_offline_page(WebKitWebView* view, const OfflinePageContext& context,
                       WebErrorStatus status, const char* failing_uri) {
    if (status == WebErrorStatus::operation_canceled) {
        return;  // the page stays as it is
    }
    const std::string page =
        render_offline_page(context.title, static_cast<int>(status), context.retry_address);
    const char* address = failing_uri != nullptr ? failing_uri : context.retry_address.c_str();
    webkit_web_view_load_alternate_html(view, page.c_str(), address, "about:blank");
}

bool is_refused_response_error(const GError* error) {
    return error != nullptr && error->domain == WEBKIT_POLICY_ERROR &&
           error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE;
}

// An HTTP error answer for the top document fails the navigation: its body is never shown, and
// the load then fails as refused by policy, where the offline page takes over.
gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer user_data) {
    // A fault leaves the decision to WebKit, as it would take it without us.
    gboolean decided = FALSE;
    desk::guarded("on_decide_policy", [&] {
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            return;
        }
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
            return;
        }
        WebKitURIResponse* response =
            webkit_response_policy_decision_get_response(response_decision);
        const unsigned http_status = response ? webkit_uri_response_get_status_code(response) : 0;
        if (http_status < kFirstHttpErrorStatus) {
            return;
        }
        hook_of(user_data).refused_answer = web_error_status_for_http_status(http_status);
        webkit_policy_decision_ignore(decision);
        decided = TRUE;
    });
    return decided;
}

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer user_data) {
    desk::guarded("on_load_changed", [&] {
        if (event == WEBKIT_LOAD_STARTED) {
            hook_of(user_data).refused_answer.reset();  // left from a load that never failed
        }
    });
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent /*event*/, gchar* failing_uri,
                        GError* error, gpointer user_data) {
    // Nothing may leave a signal callback; the window then keeps what it shows.
    desk::guarded("on_load_failed", [&] {
        OfflinePageHook& hook = hook_of(user_data);
        const std::optional<WebErrorStatus> refused_answer = std::exchange(hook.refused_answer, {});
        const WebErrorStatus status = refused_answer && is_refused_response_error(error)
                                          ? *refused_answer
                                          : web_error_status_for_load_error(error);
        show_offline_page(view, hook.context, status, failing_uri);
    });
    return TRUE;  // WebKit's own error page stays off
}

gboolean on_load_failed_with_tls_errors(WebKitWebView* view, gchar* failing_uri,
                                        GTlsCertificate* /*certificate*/,
                                        GTlsCertificateFlags errors, gpointer user_data) {
    // As above.
    desk::guarded("on_load_failed_with_tls_errors", [&] {
        show_offline_page(view, hook_of(user_data).context, web_error_status_for_tls_errors(errors),
                          failing_uri);
    });
    return TRUE;  // handled: the certificate is never accepted, no further handler runs
}

void release_hook(gpointer data, GClosure* /*closure*/) {
    delete static_cast<SharedHook*>(data);
}

template <typename Handler>
void connect(WebKitWebView* view, const char* signal, Handler handler, const SharedHook& hook) {
    g_signal_connect_data(view, signal, G_CALLBACK(handler), new SharedHook(hook), release_hook,
                          GConnectFlags{});
}

}  // namespace

void configure_webview(WebKitWebView* view, OfflinePageContext context) {
    if (view == nullptr) {
        return;
    }
    const auto hook = std::make_shared<OfflinePageHook>(OfflinePageHook{std::move(context), {}});
    // Each handler holds its own reference; the hook goes with the last handler, that is, when
    // the web view is disposed.
    connect(view, "decide-policy", on_decide_policy, hook);
    connect(view, "load-changed", on_load_changed, hook);
    connect(view, "load-failed", on_load_failed, hook);
    connect(view, "load-failed-with-tls-errors", on_load_failed_with_tls_errors, hook);
}

}  // namespace talvo
