#pragma once

// The portal's sign-in endpoints over HTTPS (libcurl): refresh, ticket, client session, and the
// logout inside sign_out_everywhere. Exchanges never retry and never log.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desk/core/result.hpp"
#include "shared_signin/errors.hpp"

namespace shared_signin {

struct SigninContext;

// "https://" + the portal host (a setting of the build); no port, path or trailing "/".
extern const char PORTAL_BASE[];
inline constexpr char SIGNIN_USER_AGENT[] = "TalvoDesktop-Signin/0.1.0";

struct HttpClientSettings {
    // Zero means no connect time-out of its own.
    std::chrono::milliseconds connect_timeout{0};
    // Bounds each blocking step on its own: sending plus waiting for the reply head, and then,
    // counted afresh, reading the body.
    std::chrono::milliseconds step_timeout{30000};
    std::string user_agent;  // empty: none
};

// A blocking HTTPS client. Only https, no redirects followed, the system trust store. It may be
// moved to and used from another thread, one request at a time.
class HttpClient {
  public:
    explicit HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {}
    const HttpClientSettings& settings() const { return settings_; }

  private:
    HttpClientSettings settings_;
};

// Connect 4 s, 8 s per blocking step, user agent SIGNIN_USER_AGENT.
HttpClient signin_http_client();

// Whether the body of a reply is read at all.
enum class BodyPolicy { ReadWhenSuccess, Discard };

// A received reply: its status, and its body as far as it was read within the step bound.
struct PortalReply {
    long status = 0;
    std::string body;
    bool body_complete = false;
};

// One POST of a compact JSON body to `address`. `bearer_token`, when given, goes out as
// "Authorization: Bearer …", marked sensitive. Unavailable when the request cannot be built or
// sent, or no reply head arrived within the step bound.
desk::Result<PortalReply, PortalErrorKind> post_json(HttpClient& client, std::string_view address,
                                                     const nlohmann::json& body,
                                                     std::optional<std::string_view> bearer_token,
                                                     BodyPolicy body_policy);

// 401/403 -> Refused; other non-2xx -> Unavailable; 2xx -> the body as JSON, or BadReply.
desk::Result<nlohmann::json, PortalErrorKind> read_portal_reply(PortalReply&& reply);

struct RefreshResult {
    std::string token;
    std::string refresh_token;
};

struct ClientSession {
    std::string user_id;
    std::string token;
    std::string refresh_token;
};

desk::Result<RefreshResult, PortalErrorKind> refresh_session(HttpClient& client,
                                                             std::string_view refresh_token);
desk::Result<std::string, PortalErrorKind> mint_ticket(HttpClient& client,
                                                       std::string_view access_token);
desk::Result<ClientSession, PortalErrorKind> redeem_ticket(HttpClient& client,
                                                           std::string_view ticket);

// Under the device lock: revoke the stored token at the portal (outcome ignored), delete the
// record and write the sign-out marker. True when a record was removed; Busy or NoVault.
desk::Result<bool, SigninError> sign_out_everywhere(SigninContext& context);

}  // namespace shared_signin
