#pragma once

// The session hand-off address: the portal redeems a one-time ticket into a browser session and
// then sends the window on to a path on the portal itself.

#include <string>
#include <string_view>

namespace shared_signin {

// PORTAL_BASE + "/api/sso/session?ticket=" + percent_encode(ticket) + "&next=" +
// percent_encode(next).
std::string session_handoff_url(std::string_view ticket, std::string_view next);

// Every byte except RFC 3986's unreserved characters becomes "%XX" (uppercase hex).
std::string percent_encode(std::string_view text);

// Reduces an address to a path on the portal: begins with "/" and never with "//".
std::string sanitize_next_path(std::string_view address);

}  // namespace shared_signin
