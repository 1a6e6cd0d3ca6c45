#include "main/offline_page.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>

#include "desk/core/guard.hpp"
#include "desk/core/text.hpp"
#include "main/page_scripts.hpp"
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

using SharedContext = std::shared_ptr<const OfflinePageContext>;

void show_offline_page(WebKitWebView* view, const OfflinePageContext& context,
                       WebErrorStatus status, const char* failing_uri) {
    if (status == WebErrorStatus::operation_canceled) {
        return;  // the page stays as it is
    }
    const std::string page =
        render_offline_page(context.title, static_cast<int>(status), context.retry_address);
    // The page takes the failed address, as WebKit's own error page does, so that the history
    // entry and the location stay those of the navigation that failed.
    const char* address = failing_uri != nullptr ? failing_uri : context.retry_address.c_str();
    webkit_web_view_load_alternate_html(view, page.c_str(), address, address);
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent /*event*/, gchar* failing_uri,
                        GError* error, gpointer user_data) {
    // Nothing may leave a signal callback; the window then keeps what it shows.
    desk::guarded("on_load_failed", [&] {
        const auto& context = *static_cast<const SharedContext*>(user_data);
        show_offline_page(view, *context, web_error_status_for_load_error(error), failing_uri);
    });
    return TRUE;  // WebKit's own error page stays off
}

gboolean on_load_failed_with_tls_errors(WebKitWebView* view, gchar* failing_uri,
                                        GTlsCertificate* /*certificate*/,
                                        GTlsCertificateFlags errors, gpointer user_data) {
    // As above.
    desk::guarded("on_load_failed_with_tls_errors", [&] {
        const auto& context = *static_cast<const SharedContext*>(user_data);
        show_offline_page(view, *context, web_error_status_for_tls_errors(errors), failing_uri);
    });
    return TRUE;  // handled: the certificate is never accepted, no further handler runs
}

void release_context(gpointer data, GClosure* /*closure*/) {
    delete static_cast<SharedContext*>(data);
}

}  // namespace

void configure_webview(WebKitWebView* view, OfflinePageContext context) {
    if (view == nullptr) {
        return;
    }
    const auto shared = std::make_shared<const OfflinePageContext>(std::move(context));
    // Each handler holds its own reference; the context goes with the last handler, that is,
    // when the web view is disposed.
    g_signal_connect_data(view, "load-failed", G_CALLBACK(on_load_failed),
                          new SharedContext(shared), release_context, GConnectFlags{});
    g_signal_connect_data(view, "load-failed-with-tls-errors",
                          G_CALLBACK(on_load_failed_with_tls_errors), new SharedContext(shared),
                          release_context, GConnectFlags{});
}

}  // namespace talvo
