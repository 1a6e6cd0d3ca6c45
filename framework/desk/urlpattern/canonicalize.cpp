#include "desk/urlpattern/canonicalize.hpp"

#include "desk/core/text.hpp"

namespace desk::urlpattern {

namespace {

PatternError invalid(std::string_view what, std::string_view value) {
    return PatternError{"invalid " + std::string(what) + " \"" + std::string(value) + "\""};
}

}  // namespace

// https://urlpattern.spec.whatwg.org/#create-a-dummy-url
url::Url create_a_dummy_url() {
    // 1-2. Parse "https://dummy.invalid/". It always parses; should it not, an empty special URL
    // record serves the same purpose for the state overrides below.
    if (auto dummy = url::basic_url_parse("https://dummy.invalid/")) {
        return std::move(*dummy);
    }
    url::Url fallback;
    fallback.scheme = "https";
    fallback.host = "dummy.invalid";
    fallback.path_segments = {""};
    return fallback;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
CanonicalResult canonicalize_a_protocol(std::string_view value) {
    // 1. Empty stays empty.
    if (value.empty()) {
        return std::string();
    }
    // 2. Parse value + "://dummy.invalid/" (not the protocol setter's state override).
    const std::string input = std::string(value) + "://dummy.invalid/";
    auto parse_result = url::basic_url_parse(input);
    // 3. Failure: throw.
    if (!parse_result) {
        return unexpected(invalid("protocol", value));
    }
    // 4. Its scheme.
    return std::move(parse_result->scheme);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
CanonicalResult canonicalize_a_username(std::string_view value) {
    // 1. Empty stays empty.
    if (value.empty()) {
        return std::string();
    }
    // 2-4. Set the username of a dummy URL: percent-encode with the userinfo set.
    return url::utf8_percent_encode(value, url::EncodeSet::Userinfo);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
CanonicalResult canonicalize_a_password(std::string_view value) {
    // 1. Empty stays empty.
    if (value.empty()) {
        return std::string();
    }
    // 2-4. Set the password of a dummy URL: percent-encode with the userinfo set.
    return url::utf8_percent_encode(value, url::EncodeSet::Userinfo);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
CanonicalResult canonicalize_a_hostname(std::string_view value) {
    // 1. Empty stays empty.
    if (value.empty()) {
        return std::string();
    }
    // 2. A dummy URL.
    url::Url dummy_url = create_a_dummy_url();
    // 3. Parse value with the hostname state override.
    const auto parse_result = url::basic_url_parse(value, dummy_url, url::State::Hostname);
    // 4. Failure: throw.
    if (parse_result == url::OverrideOutcome::Failure) {
        return unexpected(invalid("hostname", value));
    }
    // 5. The serialized host, or empty.
    return dummy_url.host.value_or(std::string());
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
CanonicalResult canonicalize_an_ipv6_hostname(std::string_view value) {
    // 1. Let result be the empty string.
    std::string result;
    // 2. Only hex digits, "[", "]" and ":"; lower-cased.
    for (char c : value) {
        if (!text::is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
            return unexpected(invalid("IPv6 hostname", value));
        }
        result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    // 3. Return result.
    return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
CanonicalResult canonicalize_a_port(std::string_view port_value,
                                    std::optional<std::string_view> protocol_value) {
    // 1. Empty stays empty.
    if (port_value.empty()) {
        return std::string();
    }
    // 2. A dummy URL.
    url::Url dummy_url = create_a_dummy_url();
    // 3. With the given scheme, so that its default port is recognised. Without one, the dummy
    // URL's "https" would turn "443" into the empty port, so that the pattern "443*" became "*";
    // the browsers and the conformance data keep such a port, and so do we: no scheme, no
    // default port.
    dummy_url.scheme = protocol_value ? std::string(*protocol_value) : std::string();
    // 4. Parse with the port state override.
    const auto parse_result = url::basic_url_parse(port_value, dummy_url, url::State::Port);
    // 5. Failure: throw.
    if (parse_result == url::OverrideOutcome::Failure) {
        return unexpected(invalid("port", port_value));
    }
    // 6. The port, serialized, or empty.
    return dummy_url.port_text();
}

CanonicalResult canonicalize_a_port_callback(std::string_view port_value) {
    return canonicalize_a_port(port_value, std::nullopt);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
CanonicalResult canonicalize_a_pathname(std::string_view value) {
    // 1. Empty stays empty.
    if (value.empty()) {
        return std::string();
    }
    // 2-3. Without a leading slash, "/-" keeps the parser from adding one or eating a dot.
    const bool leading_slash = value.front() == '/';
    std::string modified_value = leading_slash ? "" : "/-";
    // 4. Append value.
    modified_value += value;
    // 5-6. A dummy URL with an empty path.
    url::Url dummy_url = create_a_dummy_url();
    dummy_url.has_opaque_path = false;
    dummy_url.path_segments.clear();
    // 7. Parse with the path start state override.
    (void)url::basic_url_parse(modified_value, dummy_url, url::State::PathStart);
    // 8. Serialize the path.
    std::string result = dummy_url.pathname();
    // 9. Drop the "/-" again.
    if (!leading_slash) {
        result = result.size() >= 2 ? result.substr(2) : std::string();
    }
    // 10. Return result.
    return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
CanonicalResult canonicalize_an_opaque_pathname(std::string_view value) {
    // 1. Empty stays empty.
    if (value.empty()) {
        return std::string();
    }
    // 2-3. A dummy URL whose path is the empty opaque path.
    url::Url dummy_url = create_a_dummy_url();
    dummy_url.has_opaque_path = true;
    dummy_url.opaque_path.clear();
    dummy_url.path_segments.clear();
    // 4. Parse with the opaque path state override.
    const auto parse_result = url::basic_url_parse(value, dummy_url, url::State::OpaquePath);
    // 5. Failure: throw.
    if (parse_result == url::OverrideOutcome::Failure) {
        return unexpected(invalid("pathname", value));
    }
    // 6. Serialize the path.
    return dummy_url.pathname();
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
CanonicalResult canonicalize_a_search(std::string_view value) {
    // 1. Empty stays empty.
    if (value.empty()) {
        return std::string();
    }
    // 2-3. A dummy URL with an empty query.
    url::Url dummy_url = create_a_dummy_url();
    dummy_url.query = "";
    // 4. Parse with the query state override.
    (void)url::basic_url_parse(value, dummy_url, url::State::Query);
    // 5. Its query.
    return dummy_url.query.value_or(std::string());
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
CanonicalResult canonicalize_a_hash(std::string_view value) {
    // 1. Empty stays empty.
    if (value.empty()) {
        return std::string();
    }
    // 2-3. A dummy URL with an empty fragment.
    url::Url dummy_url = create_a_dummy_url();
    dummy_url.fragment = "";
    // 4. Parse with the fragment state override.
    (void)url::basic_url_parse(value, dummy_url, url::State::Fragment);
    // 5. Its fragment.
    return dummy_url.fragment.value_or(std::string());
}

}  // namespace desk::urlpattern
