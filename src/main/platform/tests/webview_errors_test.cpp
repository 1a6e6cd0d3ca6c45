#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "main/platform/webview_errors.hpp"

namespace talvo {
namespace {

struct LoadErrorCase {
    const char* name;
    GQuark domain;
    int code;
    WebErrorStatus status;
};

// The domains and codes are the ones WebKitGTK 2.50 with libsoup 3 was seen to report for each
// kind of failure (see webview_errors.cpp), plus their close relatives.
TEST(WebErrorStatusForLoadError, MapsWhatWebKitReports) {
    const LoadErrorCase cases[] = {
        {"stopped or replaced load", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED,
         WebErrorStatus::operation_canceled},
        {"download", WEBKIT_POLICY_ERROR,
         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
         WebErrorStatus::operation_canceled},
        {"scheme handed elsewhere", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI,
         WebErrorStatus::operation_canceled},
        {"plugin", WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD,
         WebErrorStatus::operation_canceled},
        {"gio cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED, WebErrorStatus::operation_canceled},
        {"unknown host", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND,
         WebErrorStatus::host_name_not_resolved},
        {"no resolver", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE,
         WebErrorStatus::host_name_not_resolved},
        {"refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, WebErrorStatus::cannot_connect},
        {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, WebErrorStatus::timeout},
        {"reset by peer", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED,
         WebErrorStatus::connection_reset},
        {"closed before the answer", G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT,
         WebErrorStatus::connection_aborted},
        {"network unreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE,
         WebErrorStatus::server_unreachable},
        {"host unreachable", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE,
         WebErrorStatus::server_unreachable},
        {"not connected", G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, WebErrorStatus::disconnected},
        {"too many redirects (soup)", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS,
         WebErrorStatus::redirect_failed},
        {"too many redirects (load checker)", g_quark_from_static_string(""), 0,
         WebErrorStatus::redirect_failed},
        {"tls", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, WebErrorStatus::certificate_is_invalid},
        {"missing file", G_IO_ERROR, G_IO_ERROR_NOT_FOUND, WebErrorStatus::unknown},
        {"bad response", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, WebErrorStatus::unknown},
        {"webkit transport", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT,
         WebErrorStatus::unknown},
        {"other domain", g_quark_from_static_string("talvo-test-error"), 0,
         WebErrorStatus::unknown},
    };
    for (const LoadErrorCase& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "test");
        EXPECT_EQ(web_error_status_for_load_error(error), c.status) << c.name;
        g_error_free(error);
    }
    EXPECT_EQ(web_error_status_for_load_error(nullptr), WebErrorStatus::unknown);
}

TEST(WebErrorStatusForTlsErrors, NameThenDatesThenRevocation) {
    struct Case {
        int flags;
        int status;
    };
    const Case cases[] = {
        {G_TLS_CERTIFICATE_BAD_IDENTITY, 1},
        {G_TLS_CERTIFICATE_BAD_IDENTITY | G_TLS_CERTIFICATE_UNKNOWN_CA, 1},
        {G_TLS_CERTIFICATE_EXPIRED, 2},
        {G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_REVOKED, 2},
        {G_TLS_CERTIFICATE_REVOKED, 4},
        {G_TLS_CERTIFICATE_UNKNOWN_CA, 5},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, 2},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED | G_TLS_CERTIFICATE_UNKNOWN_CA, 2},
        {G_TLS_CERTIFICATE_INSECURE, 5},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, 5},
        {0, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(
                      web_error_status_for_tls_errors(static_cast<GTlsCertificateFlags>(c.flags))),
                  c.status)
            << "flags 0x" << std::hex << c.flags;
    }
}

TEST(WebErrorStatusForHttpStatus, CredentialsHaveTheirOwnNumbersEveryOtherErrorIsUnknown) {
    struct Case {
        unsigned http_status;
        int status;
    };
    const Case cases[] = {{400, 0}, {401, 17}, {403, 0}, {404, 0}, {407, 18},
                          {410, 0}, {500, 0},  {502, 0}, {503, 0}, {599, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(web_error_status_for_http_status(c.http_status)), c.status)
            << "HTTP " << c.http_status;
    }
}

}  // namespace
}  // namespace talvo
