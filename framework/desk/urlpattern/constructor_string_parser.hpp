#pragma once

// The constructor string parser: splits a shorthand pattern such as "https://*.example.com/*"
// into the components of a URLPatternInit.
// https://urlpattern.spec.whatwg.org/#constructor-string-parsing

#include <string_view>

#include "desk/core/result.hpp"
#include "desk/urlpattern/pattern_parser.hpp"
#include "desk/urlpattern/urlpattern.hpp"

namespace desk::urlpattern {

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
// `canonicalize_protocol` is the protocol encoding callback, used to tell whether the protocol
// matches a special scheme (passed in so this parser does not depend on the URL parser).
Result<URLPatternInit, PatternError> parse_a_constructor_string(
    std::string_view input, EncodingCallback canonicalize_protocol);

}  // namespace desk::urlpattern
