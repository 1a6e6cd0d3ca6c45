/*
 * Compiles one component's pattern into a regular expression, a normalized pattern string and a
 * list of group names, and matches inputs against it. Compilation also looks at the part list and,
 * for a few simple shapes, records a string comparison that gives the same answer. Both test and
 * exec ask that comparison first and run the expression only when it declines to decide. The
 * expression is therefore built for every component, including those with a simple shape.
 */
#include "desk/urlpattern/component.hpp"

#include <array>
#include <utility>

namespace desk::urlpattern {

namespace {

constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp",   "file", "http",
                                                             "https", "ws",   "wss"};

// ".*" stops at ECMAScript line terminators; canonicalized components never hold them, but an
// input that does goes to the regular expression so the answer stays the Standard's.
bool has_line_terminator(std::string_view input) {
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '\n' || c == '\r') {
            return true;
        }
        // E2 80 A8 and E2 80 A9 are U+2028 and U+2029 in UTF-8. The length test comes first so
        // that a truncated sequence at the end is not read past the view.
        if (c == '\xE2' && i + 2 < input.size() && input[i + 1] == '\x80' &&
            (input[i + 2] == '\xA8' || input[i + 2] == '\xA9')) {
            return true;
        }
    }
    return false;
}

// A prefix or suffix is literal text that the wildcard comparison would not check, and a modifier
// changes how often the part may match, so either one rules the part out.
bool is_plain_full_wildcard(const Part& part) {
    return part.type == PartType::FullWildcard && part.modifier == PartModifier::None &&
           part.prefix.empty() && part.suffix.empty();
}

// With a modifier, as in "{ab}?", the text could also be absent, and a plain comparison would
// wrongly refuse the empty string.
bool is_plain_fixed_text(const Part& part) {
    return part.type == PartType::FixedText && part.modifier == PartModifier::None;
}

}  // namespace

// The comparison is exact, so "HTTPS" is not found; callers need to pass the scheme in lower case.
bool is_a_special_scheme(std::string_view scheme) {
    for (std::string_view special : kSpecialSchemes) {
        if (scheme == special) {
            return true;
        }
    }
    return false;
}

// The fast path stays at None here, so a new component goes through its expression until
// compile_a_component picks a shape.
Component::Component(std::string pattern_string, Regex regex,
                     std::vector<std::string> group_name_list, bool has_regexp_groups)
    : pattern_string_(std::move(pattern_string)),
      regular_expression_(std::move(regex)),
      group_name_list_(std::move(group_name_list)),
      has_regexp_groups_(has_regexp_groups) {}

// https://urlpattern.spec.whatwg.org/#compile-a-component
Result<Component, PatternError> Component::compile_a_component(std::string_view input,
                                                               EncodingCallback encoding_callback,
                                                               const Options& options) {
    // 1. Parse the pattern string into a part list.
    auto part_list = parse_a_pattern_string(input, options, encoding_callback);
    if (!part_list) {
        return unexpected(std::move(part_list).error());
    }
    // 2. The regular expression string and the name list.
    auto [regular_expression_string, name_list] =
        generate_a_regular_expression_and_name_list(*part_list, options);
    // 3-6. RegExpCreate with "v" or "vi"; a syntax error becomes the TypeError.
    auto regular_expression = Regex::compile(regular_expression_string, options.ignore_case);
    if (!regular_expression) {
        return unexpected(std::move(regular_expression).error());
    }
    // 7. The normalized pattern string.
    std::string pattern_string = generate_a_pattern_string(*part_list, options);
    // 8-9. Whether any part is a regexp group.
    bool has_regexp_groups = false;
    // Wildcards and named groups without their own expression are not of this type and leave the
    // flag false.
    for (const Part& part : *part_list) {
        if (part.type == PartType::Regexp) {
            has_regexp_groups = true;
        }
    }
    // 10. The new component.
    Component component(std::move(pattern_string), std::move(*regular_expression),
                        std::move(name_list), has_regexp_groups);

    // Fast paths. Case-insensitive fixed text goes through the expression, which folds case the
    // Unicode way.
    const PartList& parts = *part_list;
    const bool exact_case = options.ignore_case == IgnoreCase::No;
    // The order of parts matters, and a list that fits no branch keeps None. An empty list and a
    // lone wildcard do not depend on letter case, so those two are taken even when case is
    // ignored.
    if (parts.empty()) {
        component.fast_path_ = FastPath::Empty;
    } else if (parts.size() == 1 && is_plain_full_wildcard(parts[0])) {
        component.fast_path_ = FastPath::Any;
    } else if (exact_case && parts.size() == 1 && is_plain_fixed_text(parts[0])) {
        component.fast_path_ = FastPath::Exact;
        component.fixed_text_ = parts[0].value;
    } else if (exact_case && parts.size() == 2 && is_plain_fixed_text(parts[0]) &&
               is_plain_full_wildcard(parts[1])) {
        component.fast_path_ = FastPath::Prefix;
        component.fixed_text_ = parts[0].value;
    } else if (exact_case && parts.size() == 2 && is_plain_full_wildcard(parts[0]) &&
               is_plain_fixed_text(parts[1])) {
        component.fast_path_ = FastPath::Suffix;
        component.fixed_text_ = parts[1].value;
    }
    return component;
}

// The return value says whether an answer was reached, not whether the input matched: on false,
// the caller must ignore `matched` and run the expression. `captured` is set only when a wildcard
// shape matches, and it views the input's storage, so it must be copied before that storage goes
// away.
bool Component::fast_match(std::string_view input, bool& matched,
                           std::string_view& captured) const {
    switch (fast_path_) {
        case FastPath::None:
            return false;
        case FastPath::Empty:
            matched = input.empty();
            return true;
        case FastPath::Exact:
            matched = input == fixed_text_;
            return true;
        case FastPath::Any:
        case FastPath::Prefix:
        case FastPath::Suffix:
            break;
    }
    // Empty and Exact have already returned, since equality gives the right answer with or without
    // line terminators; only the wildcard shapes depend on what "." accepts.
    if (has_line_terminator(input)) {
        return false;
    }
    if (fast_path_ == FastPath::Any) {
        matched = true;
        captured = input;
    } else if (fast_path_ == FastPath::Prefix) {
        matched = input.size() >= fixed_text_.size() &&
                  input.compare(0, fixed_text_.size(), fixed_text_) == 0;
        if (matched) {
            captured = input.substr(fixed_text_.size());
        }
    } else {
        // The size test must come first, because the unsigned subtraction would wrap on a shorter
        // input. With the fixed text ".example.com" (12 bytes) and the input "a.example.com" (13
        // bytes), the comparison starts at offset 1 and "a" is captured.
        matched =
            input.size() >= fixed_text_.size() &&
            input.compare(input.size() - fixed_text_.size(), fixed_text_.size(), fixed_text_) == 0;
        if (matched) {
            captured = input.substr(0, input.size() - fixed_text_.size());
        }
    }
    return true;
}

bool Component::test(std::string_view input) const {
    bool matched = false;
    std::string_view captured;
    if (fast_match(input, matched, captured)) {
        return matched;
    }
    return regular_expression_.exec(input);
}

std::optional<URLPatternComponentResult> Component::exec(std::string_view input) const {
    std::vector<std::optional<std::string>> captures;
    bool matched = false;
    std::string_view captured;
    if (fast_match(input, matched, captured)) {
        if (!matched) {
            return std::nullopt;
        }
        // The fast shapes hold at most one wildcard, so one capture is enough. It may be the empty
        // string, as when the input equals the fixed prefix.
        if (!group_name_list_.empty()) {
            captures.emplace_back(std::string(captured));
        }
    } else if (!regular_expression_.exec(input, &captures)) {
        return std::nullopt;
    }
    // https://urlpattern.spec.whatwg.org/#create-a-component-match-result
    // 1-2. The input.
    URLPatternComponentResult result;
    result.input = std::string(input);
    // 3-7. Each group by its name; groups of the author's own regexp beyond the name list have
    // no name and are left out.
    for (std::size_t index = 0; index < group_name_list_.size() && index < captures.size();
         ++index) {
        result.groups.emplace_back(group_name_list_[index], std::move(captures[index]));
    }
    // 8-9. Return it.
    return result;
}

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
bool protocol_component_matches_a_special_scheme(const Component& protocol_component) {
    // 1-3. Any special scheme that the expression matches.
    for (std::string_view scheme : kSpecialSchemes) {
        // Asking about whole scheme names lets a pattern count without being a literal: "http{s}?"
        // matches "http", and "*" already matches "ftp".
        if (protocol_component.test(scheme)) {
            return true;
        }
    }
    return false;
}

}  // namespace desk::urlpattern
