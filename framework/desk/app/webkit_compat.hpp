#pragma once

// WebKitGTK version quirks, each with why it is here and when it can go.

#include <webkit2/webkit2.h>

namespace desk::compat {

// The web-process extension makes the page's promises with jsc_value_new_promise, which needs
// WebKitGTK 2.48; the 4.1 API still names the data manager's directories through construct
// properties rather than a network session.
static_assert(WEBKIT_CHECK_VERSION(2, 48, 0), "the command channel needs WebKitGTK 2.48 or later");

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
