#pragma once

// WHATWG URL Pattern.
// https://urlpattern.spec.whatwg.org/

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desk/core/result.hpp"
#include "desk/url/url.hpp"

namespace desk::urlpattern {

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterninit
struct URLPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;
};

enum class IgnoreCase { No, Yes };

struct URLPatternOptions {
    IgnoreCase ignore_case = IgnoreCase::No;
};

// The Standard throws a TypeError; here that is a value.
struct PatternError {
    std::string message;
};

// What `test`/`exec` take: a URL string (with an optional base URL string) or an init dictionary.
using URLPatternInput = std::variant<std::string, URLPatternInit>;

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterncomponentresult
struct URLPatternComponentResult {
    std::string input;
    // Group name to matched text; std::nullopt for an optional group that did not take part.
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternresult
struct URLPatternResult {
    std::vector<URLPatternInput> inputs;
    URLPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class Component;  // a compiled component (pattern string, regular expression, group names)

// https://urlpattern.spec.whatwg.org/#urlpattern
class URLPattern {
  public:
    // new URLPattern(input, baseURL, options) with a constructor string.
    static Result<URLPattern, PatternError> create(std::string_view input,
                                                   std::optional<std::string_view> base_url,
                                                   URLPatternOptions options = {});
    // new URLPattern(init, options).
    static Result<URLPattern, PatternError> create(const URLPatternInit& init,
                                                   URLPatternOptions options = {});

    URLPattern(URLPattern&&) noexcept;
    URLPattern& operator=(URLPattern&&) noexcept;
    ~URLPattern();

    // The component pattern strings.
    const std::string& protocol() const;
    const std::string& username() const;
    const std::string& password() const;
    const std::string& hostname() const;
    const std::string& port() const;
    const std::string& pathname() const;
    const std::string& search() const;
    const std::string& hash() const;
    bool has_regexp_groups() const;

    // https://urlpattern.spec.whatwg.org/#dom-urlpattern-test (errors where the Standard throws).
    Result<bool, PatternError> test(const URLPatternInput& input,
                                    std::optional<std::string_view> base_url = {}) const;
    // https://urlpattern.spec.whatwg.org/#dom-urlpattern-exec; nullopt inside is "no match".
    Result<std::optional<URLPatternResult>, PatternError> exec(
        const URLPatternInput& input, std::optional<std::string_view> base_url = {}) const;

    // Match against an already parsed URL (the access check's hot path); never fails.
    bool test(const url::Url& url) const;

  private:
    URLPattern();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace desk::urlpattern
