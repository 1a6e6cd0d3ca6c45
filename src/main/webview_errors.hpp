#pragma once

// Why a navigation failed, in the numbers of WebView2's web error status (the numbers the offline
// page shows), from what WebKitGTK reports through "load-failed" and
// "load-failed-with-tls-errors".

#include <gio/gio.h>

namespace talvo {

// WebView2's COREWEBVIEW2_WEB_ERROR_STATUS values that a WebKitGTK failure can map to.
enum class WebErrorStatus : int {
    unknown = 0,
    certificate_common_name_is_incorrect = 1,
    certificate_expired = 2,
    certificate_revoked = 4,
    certificate_is_invalid = 5,
    timeout = 7,
    connection_aborted = 9,
    connection_reset = 10,
    disconnected = 11,
    cannot_connect = 12,
    host_name_not_resolved = 13,
    operation_canceled = 14,
    redirect_failed = 15,
};

// The status of a failed load. Cancelled loads (stopped, replaced by another load) and loads that
// WebKit's policy or plugin layer took over give `operation_canceled`, which shows nothing.
// A missing error gives `unknown`.
WebErrorStatus web_error_status_for_load_error(const GError* error);

// The status of a load refused for its server certificate.
WebErrorStatus web_error_status_for_tls_errors(GTlsCertificateFlags errors);

}  // namespace talvo
