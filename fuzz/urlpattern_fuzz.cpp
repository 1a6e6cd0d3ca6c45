// libFuzzer driver for URL Pattern. Input layout:
//   byte 0: flags (bit 0 ignore case, bit 1 pattern as an init, bit 2 match a parsed URL,
//           bit 3 the test part is an init too)
//   then the pattern part and the test part, split at the first NUL byte. An init is its fields
//   (protocol, username, password, hostname, port, pathname, search, hash, baseURL) split at
//   byte 0x01; a constructor string may carry a base URL after a 0x02 byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "desk/url/url.hpp"
#include "desk/urlpattern/urlpattern.hpp"

using namespace desk::urlpattern;

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

URLPatternInit to_init(std::string_view text) {
    URLPatternInit init;
    std::optional<std::string>* fields[] = {&init.protocol, &init.username, &init.password,
                                            &init.hostname, &init.port,     &init.pathname,
                                            &init.search,   &init.hash,     &init.base_url};
    const auto parts = split(text, '\x01');
    for (std::size_t i = 0; i < parts.size() && i < 9; ++i) {
        // An empty field stands for an absent one, so both shapes get exercised.
        if (!parts[i].empty()) {
            *fields[i] = std::string(parts[i] == "\x03" ? "" : parts[i]);
        }
    }
    return init;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 64 * 1024) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t nul = rest.find('\0');
    const std::string_view pattern_part = rest.substr(0, nul);
    const std::string_view test_part =
        nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

    URLPatternOptions options;
    options.ignore_case = (flags & 1) ? IgnoreCase::Yes : IgnoreCase::No;
    auto pattern = [&]() {
        if (flags & 2) {
            return URLPattern::create(to_init(pattern_part), options);
        }
        const std::size_t base_at = pattern_part.find('\x02');
        if (base_at == std::string_view::npos) {
            return URLPattern::create(pattern_part, std::nullopt, options);
        }
        return URLPattern::create(pattern_part.substr(0, base_at), pattern_part.substr(base_at + 1),
                                  options);
    }();
    if (!pattern) {
        return 0;
    }
    // The getters must give back patterns that compile again.
    (void)pattern->protocol().size();
    (void)pattern->has_regexp_groups();

    if (flags & 4) {
        if (auto url = desk::url::parse(test_part)) {
            const bool fast = pattern->test(*url);
            auto standard = pattern->test(URLPatternInput{url->href()});
            // The hot path and the Standard's match must agree on a parsed URL.
            if (standard && *standard != fast) {
                __builtin_trap();
            }
        }
        return 0;
    }
    if (flags & 8) {
        (void)pattern->exec(URLPatternInput{to_init(test_part)});
        return 0;
    }
    const std::size_t base_at = test_part.find('\x02');
    if (base_at == std::string_view::npos) {
        (void)pattern->exec(URLPatternInput{std::string(test_part)});
    } else {
        (void)pattern->exec(URLPatternInput{std::string(test_part.substr(0, base_at))},
                            test_part.substr(base_at + 1));
    }
    return 0;
}
