#pragma once

// A compiled URL pattern component: pattern string, regular expression, group names.
// https://urlpattern.spec.whatwg.org/#component

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/core/result.hpp"
#include "desk/urlpattern/pattern_parser.hpp"
#include "desk/urlpattern/regex.hpp"
#include "desk/urlpattern/urlpattern.hpp"

namespace desk::urlpattern {

class Component {
  public:
    // https://urlpattern.spec.whatwg.org/#compile-a-component
    static Result<Component, PatternError> compile_a_component(std::string_view input,
                                                               EncodingCallback encoding_callback,
                                                               const Options& options);

    const std::string& pattern_string() const { return pattern_string_; }
    const std::vector<std::string>& group_name_list() const { return group_name_list_; }
    bool has_regexp_groups() const { return has_regexp_groups_; }
    // The bare "*": matches every string without ECMAScript line terminators, which is every
    // component of a parsed URL (the parser strips or percent-encodes them).
    bool matches_any_string() const { return fast_path_ == FastPath::Any; }

    // RegExpBuiltinExec(regular expression, input) is not null.
    bool test(std::string_view input) const;
    // RegExpBuiltinExec, then https://urlpattern.spec.whatwg.org/#create-a-component-match-result
    std::optional<URLPatternComponentResult> exec(std::string_view input) const;

  private:
    // Shapes that are matched without the regular expression. The access check's patterns are
    // all of them ("https", "*", "", "*.talvo.ir"), and it matches on every command call.
    enum class FastPath {
        None,
        Empty,   // "" : only the empty string
        Exact,   // fixed text
        Any,     // "*"
        Prefix,  // fixed text then "*"
        Suffix,  // "*" then fixed text
    };

    Component(std::string pattern_string, Regex regex, std::vector<std::string> group_name_list,
              bool has_regexp_groups);
    // Whether the fast path decides for `input`; `captured` gets the wildcard's text.
    bool fast_match(std::string_view input, bool& matched, std::string_view& captured) const;

    std::string pattern_string_;
    Regex regular_expression_;
    std::vector<std::string> group_name_list_;
    bool has_regexp_groups_ = false;
    FastPath fast_path_ = FastPath::None;
    std::string fixed_text_;
};

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
bool protocol_component_matches_a_special_scheme(const Component& protocol_component);

// https://url.spec.whatwg.org/#special-scheme
bool is_a_special_scheme(std::string_view scheme);

}  // namespace desk::urlpattern
