#pragma once

// Work-arounds for WebKitGTK behaviour that the shell cannot reach through the public API. Each
// says why it exists and when it can go.

#include <glib.h>

namespace talvo::webkit_compat {

// WebKitGTK 2.50's network load checker fails a navigation whose redirects it refuses (more than
// 20 of them, or a redirect to a scheme other than http/https) with an empty error domain and
// code 0 (NetworkLoadChecker::returnError builds the ResourceError with a null domain), not with
// a WebKitNetworkError or libsoup code. Such an error reaches "load-failed" as a GError whose
// domain quark names the empty string. The check goes when WebKit reports redirect failures with
// a public error code (then map that code instead).
inline bool is_refused_redirect_error(const GError& error) {
    const char* domain = g_quark_to_string(error.domain);
    return (domain == nullptr || domain[0] == '\0') && error.code == 0;
}

}  // namespace talvo::webkit_compat
