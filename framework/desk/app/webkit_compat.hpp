#pragma once

// WebKitGTK version quirks, each with why it is here and when it can go.

#include <webkit2/webkit2.h>

namespace desk::compat {

// A WebKitScriptMessageReply released without an answer settles the page's promise: WebKitGTK
// (checked on 2.50) resolves it with no value when the last reference goes. A request with a wrong
// invoke key must get no answer at all, so such replies are kept until their document or web
// view goes away. Remove when WebKit leaves unanswered replies unsettled.
inline constexpr bool kReleasedReplyAnswersPage = true;

// script-message-with-reply-received needs WebKitGTK 2.40; the 4.1 API still names the data
// manager's directories through construct properties rather than a network session.
static_assert(WEBKIT_CHECK_VERSION(2, 40, 0), "the command channel needs WebKitGTK 2.40 or later");

// WebKitGTK 2.50's network load checker fails a navigation whose redirects it refuses (more than
// 20 of them, or a redirect to a scheme other than http/https) with an empty error domain and
// code 0 (it builds the error with a null domain), not with a WebKitNetworkError or libsoup code.
// Such an error reaches "load-failed" as a GError whose domain quark names the empty string.
// Remove when WebKit reports refused redirects with a public error code (then map that code).
inline bool is_refused_redirect_error(const GError& error) {
    const char* domain = g_quark_to_string(error.domain);
    return (domain == nullptr || domain[0] == '\0') && error.code == 0;
}

}  // namespace desk::compat
