#pragma once

// Why a navigation failed, in the numbers of WebView2's web error status (the numbers the offline
// page shows), from what WebKitGTK reports through "load-failed" and
// "load-failed-with-tls-errors", and from the HTTP status of an error answer (which WebKit loads
// like any other document, while WebView2 counts it as a failed navigation).

#include <gio/gio.h>

namespace talvo {

// WebView2's COREWEBVIEW2_WEB_ERROR_STATUS values that a WebKitGTK failure can map to.
enum class WebErrorStatus : int {
    unknown = 0,
    certificate_common_name_is_incorrect = 1,
    certificate_expired = 2,
    certificate_revoked = 4,
    certificate_is_invalid = 5,
    server_unreachable = 6,
    timeout = 7,
    connection_aborted = 9,
    connection_reset = 10,
    disconnected = 11,
    cannot_connect = 12,
    host_name_not_resolved = 13,
    operation_canceled = 14,
    redirect_failed = 15,
    valid_authentication_credentials_required = 17,
    valid_proxy_authentication_required = 18,
};

// The first HTTP status that fails a navigation.
inline constexpr unsigned kFirstHttpErrorStatus = 400;

// The status of a failed load. Cancelled loads (stopped, replaced by another load) and loads that
// WebKit's policy or plugin layer took over give `operation_canceled`, which shows nothing.
// A missing error gives `unknown`.
WebErrorStatus web_error_status_for_load_error(const GError* error);

// The status of a load refused for its server certificate.
WebErrorStatus web_error_status_for_tls_errors(GTlsCertificateFlags errors);

// The status of a navigation whose server answered with HTTP status `http_status` (400 or more):
// the two answers that ask for credentials have numbers of their own, every other client or
// server error answer is `unknown`.
WebErrorStatus web_error_status_for_http_status(unsigned http_status);

}  // namespace talvo
