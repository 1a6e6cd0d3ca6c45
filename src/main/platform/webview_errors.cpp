#include "main/platform/webview_errors.hpp"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "desk/app/webkit_compat.hpp"

namespace talvo {
namespace {

// What WebKitGTK 2.50 with libsoup 3 reports, seen in the test bed: refused connections,
// unreachable networks, resets ("Connection reset by peer" is G_IO_ERROR_CONNECTION_CLOSED) and
// a server that closes before answering (G_IO_ERROR_PARTIAL_INPUT, "Connection terminated
// unexpectedly") all come as G_IO_ERROR codes from the socket layer.
WebErrorStatus for_io_error(int code) {
    switch (code) {
        case G_IO_ERROR_CANCELLED:
            return WebErrorStatus::operation_canceled;
        case G_IO_ERROR_TIMED_OUT:
            return WebErrorStatus::timeout;
        case G_IO_ERROR_CONNECTION_REFUSED:
            return WebErrorStatus::cannot_connect;
        // No route to the server: the host or its whole network cannot be reached.
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return WebErrorStatus::server_unreachable;
        case G_IO_ERROR_NOT_CONNECTED:
            return WebErrorStatus::disconnected;
        case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE, the same number
            return WebErrorStatus::connection_reset;
        case G_IO_ERROR_PARTIAL_INPUT:
            return WebErrorStatus::connection_aborted;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return WebErrorStatus::host_name_not_resolved;
        default:
            return WebErrorStatus::unknown;
    }
}

WebErrorStatus for_soup_session_error(int code) {
    switch (code) {
        case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS:
        case SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION:
        case SOUP_SESSION_ERROR_REDIRECT_BAD_URI:
            return WebErrorStatus::redirect_failed;
        default:
            return WebErrorStatus::unknown;
    }
}

}  // namespace

WebErrorStatus web_error_status_for_load_error(const GError* error) {
    if (error == nullptr) {
        return WebErrorStatus::unknown;
    }
    const GQuark domain = error->domain;
    if (domain == WEBKIT_NETWORK_ERROR) {
        return error->code == WEBKIT_NETWORK_ERROR_CANCELLED ? WebErrorStatus::operation_canceled
                                                             : WebErrorStatus::unknown;
    }
    // A download, a scheme WebKit hands elsewhere, a plugin taking the load over: the window's
    // document is not replaced, so there is nothing to show.
    if (domain == WEBKIT_POLICY_ERROR || domain == WEBKIT_PLUGIN_ERROR) {
        return WebErrorStatus::operation_canceled;
    }
    if (domain == G_IO_ERROR) {
        return for_io_error(error->code);
    }
    if (domain == G_RESOLVER_ERROR) {
        return error->code == G_RESOLVER_ERROR_NOT_FOUND ||
                       error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE
                   ? WebErrorStatus::host_name_not_resolved
                   : WebErrorStatus::unknown;
    }
    if (domain == SOUP_SESSION_ERROR) {
        return for_soup_session_error(error->code);
    }
    // Certificate faults come through "load-failed-with-tls-errors"; a TLS failure that still
    // arrives here counts as "any other TLS error".
    if (domain == G_TLS_ERROR) {
        return WebErrorStatus::certificate_is_invalid;
    }
    if (desk::compat::is_refused_redirect_error(*error)) {
        return WebErrorStatus::redirect_failed;
    }
    return WebErrorStatus::unknown;
}

WebErrorStatus web_error_status_for_tls_errors(GTlsCertificateFlags errors) {
    // One number for a certificate with several faults: the name first (the commonest sign of a
    // wrong host), then the dates, then revocation.
    if ((errors & G_TLS_CERTIFICATE_BAD_IDENTITY) != 0) {
        return WebErrorStatus::certificate_common_name_is_incorrect;
    }
    // A certificate outside its validity period, on either side of it.
    if ((errors & (G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_NOT_ACTIVATED)) != 0) {
        return WebErrorStatus::certificate_expired;
    }
    if ((errors & G_TLS_CERTIFICATE_REVOKED) != 0) {
        return WebErrorStatus::certificate_revoked;
    }
    return WebErrorStatus::certificate_is_invalid;
}

WebErrorStatus web_error_status_for_http_status(unsigned http_status) {
    switch (http_status) {
        case SOUP_STATUS_UNAUTHORIZED:
            return WebErrorStatus::valid_authentication_credentials_required;
        case SOUP_STATUS_PROXY_AUTHENTICATION_REQUIRED:
            return WebErrorStatus::valid_proxy_authentication_required;
        default:
            return WebErrorStatus::unknown;
    }
}

}  // namespace talvo
