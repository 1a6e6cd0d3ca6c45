#include "shared_signin/url.hpp"

#include "desk/core/compiler_quirks.hpp"
#include "desk/core/text.hpp"
#include "shared_signin/net.hpp"

namespace shared_signin {

std::string session_handoff_url(std::string_view ticket, std::string_view next) {
    std::string address = PORTAL_BASE;
    address += "/api/sso/session?ticket=";
    address += percent_encode(ticket);
    address += "&next=";
    address += percent_encode(next);
    return address;
}

namespace {

bool is_unreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (is_unreserved(byte)) {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string sanitize_next_path(std::string_view address) {
    std::string_view text = desk::text::trim_white_space(address);
    // Whatever comes before the first "://" (a scheme and a host) goes.
    if (const auto scheme_end = text.find("://"); scheme_end != std::string_view::npos) {
        text.remove_prefix(scheme_end + 3);
    }
    // The path starts at the first "/", "?" or "#".
    std::string result;
    const auto start = text.find_first_of("/?#");
    if (start == std::string_view::npos) {
        DESK_GCC12_BOGUS_RESTRICT(result = "/";)
    } else if (text[start] == '/') {
        result = std::string(text.substr(start));
    } else {
        DESK_GCC12_BOGUS_RESTRICT(result = "/" + std::string(text.substr(start));)
    }
    // The URL parser drops ASCII tab and newlines wherever they stand, and reads a backslash as
    // "/" in an https address: a path that starts with a slash and a backslash, or a slash, a tab
    // and a slash, would reach another host just like "//host". So those three bytes go, and a
    // backslash counts as a slash below.
    std::erase_if(result, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
    const auto is_slash = [](char c) { return c == '/' || c == '\\'; };
    // Never "//": a network-path reference would leave the portal.
    std::size_t leading = 0;
    while (result.size() - leading >= 2 && is_slash(result[leading]) &&
           is_slash(result[leading + 1])) {
        ++leading;
    }
    result.erase(0, leading);
    if (!result.empty() && result[0] == '\\') {
        result[0] = '/';
    }
    // Never empty.
    if (result.empty()) {
        DESK_GCC12_BOGUS_RESTRICT(result = "/";)
    }
    return result;
}

}  // namespace shared_signin
