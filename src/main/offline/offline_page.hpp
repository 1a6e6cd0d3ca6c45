#pragma once

// The local page the main window shows when a navigation fails: a Persian and English notice
// with the error status, a Retry button and a retry of the start address every 10 seconds.

#include <string>
#include <string_view>

#include "main/platform/webview_errors.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace talvo {

struct OfflinePageContext {
    // The window title, shown as the page title and heading.
    std::string title;
    // Where a retry goes: the start address, never a sign-in hand-off address.
    std::string retry_address;
};

// `text` escaped for HTML text content and attribute values: & < > " become entities (the
// ampersand first, so no entity is escaped twice); everything else stays.
std::string escape_html_text(std::string_view text);

// The retry address as a script string literal that may stand inside a <script> element.
std::string write_retry_address(std::string_view retry_address);

// The filled-in page for a failed navigation with `status`.
std::string render_offline_page(std::string_view title, int status, std::string_view retry_address);

// Switches WebKit's own error page off for `view` and shows the offline page after every failed
// navigation of its top document (cancelled ones aside), an HTTP error answer (status 400 or
// more) included. `view` keeps the context for as long as it lives.
void configure_webview(WebKitWebView* view, OfflinePageContext context);

}  // namespace talvo
