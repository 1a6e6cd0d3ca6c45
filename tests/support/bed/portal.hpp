#pragma once

// Client of the test portal's control API (BED_CONTROL, http://127.0.0.1:8088 in the bed).
// A failed call records a GoogleTest failure with the reason and returns false or nothing, so a
// test reads as a list of steps and still reports what went wrong.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bed {

// Names the bed's /etc/hosts points at the portal.
inline constexpr char kPortalHost[] = "app.talvo.ir";
inline constexpr char kServiceHost[] = "play.talvo.ir";
inline constexpr char kPortalDomain[] = "talvo.ir";
inline constexpr char kSubdomainHost[] = "x.y.talvo.ir";
inline constexpr char kOtherHost[] = "other.test";
// TLS with a certificate from a CA that nobody trusts.
inline constexpr int kUnknownCaPort = 9443;

class Portal {
  public:
    // Control address from BED_CONTROL, or the bed's default.
    Portal();
    explicit Portal(std::string control_url);

    // Drops every script and the request log.
    bool reset();
    // Adds or replaces the script of a path: {"path", "method", "status", "body", "headers",
    // "delay_ms", "body_delay_ms", "stall": "none" | "accept" | "body", "times", "host"}.
    bool script(const nlohmann::json& entry);
    // Recorded requests in arrival order, all or those of one exact path (query not included).
    std::vector<nlohmann::json> requests(const std::string& path = "");
    // The first recorded request of `path` (that `matches`, when given) once there is one.
    std::optional<nlohmann::json> wait_for_request(
        const std::string& path, std::chrono::milliseconds timeout,
        const std::function<bool(const nlohmann::json&)>& matches = nullptr);
    // Stops accepting on 443, 8443 and 80 and drops open connections; up() listens again.
    bool down();
    bool up();

    const std::string& control_url() const { return control_url_; }

  private:
    struct Reply {
        long status = 0;
        std::string body;
    };
    std::optional<Reply> call(const std::string& method, const std::string& path,
                              const std::string& body);
    bool post(const std::string& path, const std::string& body = "");

    std::string control_url_;
};

// "https://app.talvo.ir" + path, or another host / port of the portal.
std::string portal_url(const std::string& path, const std::string& host = kPortalHost,
                       int port = 443);

}  // namespace bed
