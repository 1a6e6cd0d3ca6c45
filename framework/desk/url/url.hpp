#pragma once

// WHATWG URL: the URL record, the basic URL parser and the serializers.
// https://url.spec.whatwg.org/
//
// The web view parses addresses by this standard, so every same-host or same-origin decision the
// framework and its applications make goes through this parser: a native parser that disagreed
// with the engine would let a page confuse the two about which host it is on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desk::url {

// https://url.spec.whatwg.org/#concept-url
struct Url {
    std::string scheme;  // ASCII lower case, without ':'
    std::string username;
    std::string password;
    // The serialized host (https://url.spec.whatwg.org/#concept-host-serializer): a domain in
    // ASCII lower case after domain-to-ASCII, "[v6]" for IPv6, dotted decimal for IPv4, an opaque
    // host, or the empty host "". std::nullopt is the null host.
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;  // std::nullopt when null (or the scheme's default)
    // A URL has either an opaque path (one string) or a list of path segments.
    bool has_opaque_path = false;
    std::string opaque_path;
    std::vector<std::string> path_segments;
    std::optional<std::string> query;     // without '?'
    std::optional<std::string> fragment;  // without '#'

    bool is_special() const;
    bool includes_credentials() const { return !username.empty() || !password.empty(); }

    // The API's getters (https://url.spec.whatwg.org/#api), as the Standard serialises them.
    std::string href() const;           // the URL serializer
    std::string protocol() const;       // scheme + ":"
    std::string host_and_port() const;  // the `host` getter: host[:port], "" for a null host
    std::string hostname() const;       // serialized host, "" for a null host
    std::string port_text() const;      // "" when null
    std::string pathname() const;       // the URL path serializer
    std::string search() const;         // "" or "?" + query (empty query gives "")
    std::string hash() const;           // "" or "#" + fragment (empty fragment gives "")
    // https://url.spec.whatwg.org/#concept-url-origin serialized: "scheme://host[:port]" for
    // tuple origins, "null" for opaque ones (blob: URLs take their inner URL's origin).
    std::string origin() const;
};

// https://url.spec.whatwg.org/#special-scheme
bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme, or nullopt.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// https://url.spec.whatwg.org/#scheme-start-state and the other states of the basic URL parser,
// usable as a state override (URL setters and the URL Pattern canonicalizers rely on them).
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Result of a basic URL parse with a state override: the Standard returns failure, or returns
// early without changing the URL in some cases ("return"), or runs to the end. As with the
// Standard's setters, a failure can come after a part of the URL was already set (the host
// setter's "h:" sets the host, then fails in the port state): parse into a copy where that
// matters.
enum class OverrideOutcome { Failure, Unchanged, Done };

// Input longer than this (in bytes) fails to parse. The Standard sets no limit; this one bounds
// the time and memory a single parse may take (the output grows at most nine-fold over the
// input). Browsers refuse far shorter addresses in practice.
inline constexpr std::size_t kMaxInputBytes = std::size_t{2} * 1024 * 1024;

// https://url.spec.whatwg.org/#concept-basic-url-parser without a URL or state override.
// Failure is std::nullopt; validation errors are not reported.
std::optional<Url> basic_url_parse(std::string_view input, const Url* base = nullptr);

// The basic URL parser given a URL and a state override (modifies `url` in place).
OverrideOutcome basic_url_parse(std::string_view input, Url& url, State state_override);

// https://url.spec.whatwg.org/#concept-url-parser (the API parser: basic parse, then blob
// handling is irrelevant here). Input that is not valid UTF-8 is read with U+FFFD replacement.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
std::optional<Url> parse(std::string_view input, std::string_view base);

// https://url.spec.whatwg.org/#concept-domain-to-ascii with beStrict = false; nullopt on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// https://url.spec.whatwg.org/#concept-host-parser; returns the serialized host or nullopt.
std::optional<std::string> host_parse(std::string_view input, bool is_opaque);

// Percent-encode sets (https://url.spec.whatwg.org/#percent-encoded-bytes).
enum class EncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};
std::string utf8_percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);

}  // namespace desk::url
