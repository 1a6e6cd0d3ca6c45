// Remote URL patterns of capabilities: the constructor string completed, then compiled.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "desk/access/access.hpp"
#include "desk/core/compiler_quirks.hpp"
#include "desk/url/url.hpp"
#include "desk/urlpattern/constructor_string_parser.hpp"
#include "desk/urlpattern/urlpattern.hpp"

namespace desk::access {

namespace {

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
// The constructor string parser needs it only to tell whether the protocol is a special scheme.
Result<std::string, urlpattern::PatternError> canonicalize_a_protocol(std::string_view value) {
    // 1. If value is the empty string, return value.
    if (value.empty()) {
        return std::string();
    }
    // 2-3. Parse value + "://dummy.invalid/"; failure throws a TypeError.
    const auto parsed = url::basic_url_parse(std::string(value) + "://dummy.invalid/");
    if (!parsed) {
        return unexpected(
            urlpattern::PatternError{"invalid protocol '" + std::string(value) + "'"});
    }
    // 4. Return the URL's scheme.
    return parsed->scheme;
}

bool empty_or_missing(const std::optional<std::string>& component) {
    return !component || component->empty();
}

}  // namespace

Result<std::shared_ptr<const urlpattern::URLPattern>> compile_remote_pattern(
    std::string_view text) {
    const auto fail_with = [text](const std::string& why) {
        return fail("invalid remote URL pattern '" + std::string(text) + "': " + why);
    };
    auto parsed = urlpattern::parse_a_constructor_string(text, canonicalize_a_protocol);
    if (!parsed) {
        return fail_with(parsed.error().message);
    }
    urlpattern::URLPatternInit init = std::move(*parsed);
    // A remote pattern stands on its own: without a protocol it would need a base URL.
    if (!init.protocol) {
        return fail_with("no protocol");
    }
    // What the text leaves out matches anything, except the port: a host named without a port
    // admits only the scheme's default port, so "https://host" does not also admit host:8443.
    if (empty_or_missing(init.search)) {
        DESK_GCC12_BOGUS_RESTRICT(init.search = "*";)
    }
    if (empty_or_missing(init.hash)) {
        DESK_GCC12_BOGUS_RESTRICT(init.hash = "*";)
    }
    if (empty_or_missing(init.pathname) || *init.pathname == "/") {
        DESK_GCC12_BOGUS_RESTRICT(init.pathname = "*";)
    }
    if (init.hostname && !init.port) {
        init.port = "";
    }
    if (!init.username) {
        init.username = "*";
    }
    if (!init.password) {
        init.password = "*";
    }
    auto compiled = urlpattern::URLPattern::create(init);
    if (!compiled) {
        return fail_with(compiled.error().message);
    }
    return std::make_shared<const urlpattern::URLPattern>(std::move(*compiled));
}

}  // namespace desk::access
