#pragma once

// Pattern strings: parsing into a part list, and turning a part list back into a regular
// expression and a normalized pattern string.
// https://urlpattern.spec.whatwg.org/#pattern-strings

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desk/core/result.hpp"
#include "desk/urlpattern/urlpattern.hpp"

namespace desk::urlpattern {

// https://urlpattern.spec.whatwg.org/#part-type
enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };

// https://urlpattern.spec.whatwg.org/#part-modifier
enum class PartModifier { None, Optional, ZeroOrMore, OneOrMore };

// https://urlpattern.spec.whatwg.org/#part
struct Part {
    PartType type = PartType::FixedText;
    std::string value;
    PartModifier modifier = PartModifier::None;
    std::string name;
    std::string prefix;
    std::string suffix;
};

using PartList = std::vector<Part>;

// https://urlpattern.spec.whatwg.org/#options
struct Options {
    std::string delimiter_code_point;  // one ASCII code point or empty
    std::string prefix_code_point;     // one ASCII code point or empty
    IgnoreCase ignore_case = IgnoreCase::No;
};

// https://urlpattern.spec.whatwg.org/#default-options
Options default_options();
// https://urlpattern.spec.whatwg.org/#hostname-options
Options hostname_options();
// https://urlpattern.spec.whatwg.org/#pathname-options
Options pathname_options();

// https://urlpattern.spec.whatwg.org/#encoding-callback: validates and encodes a piece of fixed
// text; an error where the Standard throws.
using EncodingCallback = Result<std::string, PatternError> (*)(std::string_view input);

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
Result<PartList, PatternError> parse_a_pattern_string(std::string_view input,
                                                      const Options& options,
                                                      EncodingCallback encoding_callback);

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
// The regular expression is in ECMAScript syntax, as the Standard writes it.
std::pair<std::string, std::vector<std::string>> generate_a_regular_expression_and_name_list(
    const PartList& part_list, const Options& options);

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_a_pattern_string(const PartList& part_list, const Options& options);

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_a_regexp_string(std::string_view input);
// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_a_pattern_string(std::string_view input);
// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::string generate_a_segment_wildcard_regexp(const Options& options);

}  // namespace desk::urlpattern
