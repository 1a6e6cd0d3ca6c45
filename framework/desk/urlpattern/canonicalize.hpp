#pragma once

// The encoding callbacks that canonicalize fixed text of each component through the URL parser.
// https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks

#include <optional>
#include <string>
#include <string_view>

#include "desk/core/result.hpp"
#include "desk/url/url.hpp"
#include "desk/urlpattern/urlpattern.hpp"

namespace desk::urlpattern {

using CanonicalResult = Result<std::string, PatternError>;

// https://urlpattern.spec.whatwg.org/#create-a-dummy-url
url::Url create_a_dummy_url();

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
CanonicalResult canonicalize_a_protocol(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
CanonicalResult canonicalize_a_username(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
CanonicalResult canonicalize_a_password(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
CanonicalResult canonicalize_a_hostname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
CanonicalResult canonicalize_an_ipv6_hostname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
CanonicalResult canonicalize_a_port(std::string_view port_value,
                                    std::optional<std::string_view> protocol_value);
// The one-argument form used as an encoding callback.
CanonicalResult canonicalize_a_port_callback(std::string_view port_value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
CanonicalResult canonicalize_a_pathname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
CanonicalResult canonicalize_an_opaque_pathname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
CanonicalResult canonicalize_a_search(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
CanonicalResult canonicalize_a_hash(std::string_view value);

}  // namespace desk::urlpattern
