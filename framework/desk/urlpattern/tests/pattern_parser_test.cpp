/*
 * Feeds pattern strings to the parser and compares what the generators make of them: a regular
 * expression, its group names and a normalized pattern string. The generate helper parses once and
 * hands the same part list and options to both generators, since the delimiter and prefix in the
 * options shape parsing and output alike. Error tests call the parser directly and check just that
 * it fails.
 */
#include "desk/urlpattern/pattern_parser.hpp"

#include <gtest/gtest.h>

namespace desk::urlpattern {
namespace {

// Returns fixed text unencoded, so differences in the expected strings come from parsing and
// generating alone.
Result<std::string, PatternError> identity(std::string_view input) {
    return std::string(input);
}

struct Generated {
    std::string regexp;
    std::string names;
    std::string pattern;
};

// A failed parse is recorded and gives three empty strings, so the error result is never
// dereferenced.
Generated generate(std::string_view input, const Options& options) {
    auto parts = parse_a_pattern_string(input, options, identity);
    EXPECT_TRUE(parts) << input << ": " << (parts ? "" : parts.error().message);
    if (!parts) {
        return {};
    }
    auto [regexp, names] = generate_a_regular_expression_and_name_list(*parts, options);
    std::string joined;
    // The comma follows each name, so one group gives "id," and no groups give "".
    for (const auto& name : names) {
        joined += name + ",";
    }
    return {regexp, joined, generate_a_pattern_string(*parts, options)};
}

TEST(PatternParser, PathnamePatterns) {
    struct Case {
        const char* input;
        const char* regexp;
        const char* names;
        const char* pattern;
    };
    // A repeated group takes its prefix again between rounds: "/(\\d+)+" matches "/1/2" and
    // captures "1/2", without the leading slash.
    const Case cases[] = {
        {"/foo/bar", "^\\/foo\\/bar$", "", "/foo/bar"},
        {"/:id", "^(?:\\/([^\\/]+?))$", "id,", "/:id"},
        {"/:id?", "^(?:\\/([^\\/]+?))?$", "id,", "/:id?"},
        {"/*", "^(?:\\/(.*))$", "0,", "/*"},
        {"/(\\d+)+", "^(?:\\/((?:\\d+)(?:\\/(?:\\d+))*))$", "0,", "/(\\d+)+"},
        {"/:a*", "^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))?$", "a,", "/:a*"},
        {"{/foo}?", "^(?:\\/foo)?$", "", "{/foo}?"},
        {"/{foo}bar", "^\\/foobar$", "", "/foobar"},
        // A regexp that equals the segment wildcard is one.
        {"/([^\\/]+?)", "^(?:\\/([^\\/]+?))$", "0,", "/([^\\/]+?)"},
        // A name followed by name characters needs braces back.
        {"{:a}b", "^([^\\/]+?)b$", "a,", "{:a}b"},
        {"/a{:b}c", "^\\/a([^\\/]+?)c$", "b,", "/a{:b}c"},
    };
    for (const Case& c : cases) {
        const Generated g = generate(c.input, pathname_options());
        EXPECT_EQ(g.regexp, c.regexp) << c.input;
        EXPECT_EQ(g.names, c.names) << c.input;
        EXPECT_EQ(g.pattern, c.pattern) << c.input;
    }
}

TEST(PatternParser, HostnameWildcardBeforeFixedText) {
    // The wildcard becomes ".*", which also crosses dots, so this pattern takes "a.b.talvo.ir"
    // too. Unnamed groups are numbered from 0.
    const Generated g = generate("*.talvo.ir", hostname_options());
    EXPECT_EQ(g.regexp, "^(.*)\\.talvo\\.ir$");
    EXPECT_EQ(g.names, "0,");
    EXPECT_EQ(g.pattern, "*.talvo.ir");
}

TEST(PatternParser, Errors) {
    for (const char* input : {"/:a/:a", "{", "{a", "/foo}", "(a", "a\\"}) {
        EXPECT_FALSE(parse_a_pattern_string(input, pathname_options(), identity)) << input;
    }
}

TEST(PatternParser, EncodingCallbackErrorsPropagate) {
    const EncodingCallback refuse_x =
        [](std::string_view input) -> Result<std::string, PatternError> {
        if (input.find('x') != std::string_view::npos) {
            return unexpected(PatternError{"x"});
        }
        return std::string(input);
    };
    // Fixed text reaches the callback by several routes: plain text, the prefix inside braces
    // before a name, and a braced group with a modifier.
    EXPECT_TRUE(parse_a_pattern_string("/a/:b", pathname_options(), refuse_x));
    EXPECT_FALSE(parse_a_pattern_string("/x", pathname_options(), refuse_x));
    EXPECT_FALSE(parse_a_pattern_string("{x:b}", pathname_options(), refuse_x));
    EXPECT_FALSE(parse_a_pattern_string("{x}?", pathname_options(), refuse_x));
}

TEST(PatternParser, EscapesSyntax) {
    EXPECT_EQ(escape_a_regexp_string("a.b/c(d)"), "a\\.b\\/c\\(d\\)");
    EXPECT_EQ(escape_a_pattern_string("a:b*c{d}"), "a\\:b\\*c\\{d\\}");
    // With no delimiter to exclude, the class is "[^]", which in ECMAScript matches any character.
    EXPECT_EQ(generate_a_segment_wildcard_regexp(default_options()), "[^]+?");
}

}  // namespace
}  // namespace desk::urlpattern
