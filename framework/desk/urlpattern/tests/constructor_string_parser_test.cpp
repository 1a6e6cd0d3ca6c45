#include "desk/urlpattern/constructor_string_parser.hpp"

#include <gtest/gtest.h>

namespace desk::urlpattern {
namespace {

// Stands in for the URL parser's scheme canonicalization: lower-cases ASCII.
Result<std::string, PatternError> lower_scheme(std::string_view input) {
    std::string out(input);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string describe(const URLPatternInit& init) {
    std::string out;
    const auto add = [&](const char* name, const std::optional<std::string>& value) {
        if (value) {
            out += std::string(name) + "=" + *value + " ";
        }
    };
    add("protocol", init.protocol);
    add("username", init.username);
    add("password", init.password);
    add("hostname", init.hostname);
    add("port", init.port);
    add("pathname", init.pathname);
    add("search", init.search);
    add("hash", init.hash);
    return out;
}

TEST(ConstructorStringParser, SplitsComponents) {
    struct Case {
        const char* input;
        const char* init;
    };
    const Case cases[] = {
        {"https://app.talvo.ir", "protocol=https hostname=app.talvo.ir port= "},
        {"https://*.talvo.ir", "protocol=https hostname=*.talvo.ir port= "},
        {"https://*.talvo.ir:*", "protocol=https hostname=*.talvo.ir port=* "},
        {"https://u\\:p@h:8080/a?b#c",
         "protocol=https username=u password=p hostname=h port=8080 pathname=/a search=b hash=c "},
        {"https://h?q", "protocol=https hostname=h port= pathname=/ search=q "},
        {"https://h#f", "protocol=https hostname=h port= pathname=/ search= hash=f "},
        {"https://[::1]:80/", "protocol=https hostname=[::1] port=80 pathname=/ "},
        {"https://a.c:hmm.example.com:8080",
         "protocol=https hostname=a.c:hmm.example.com port=8080 "},
        {"/foo/:bar?", "pathname=/foo/:bar? "},
        {"?q#h", "search=q hash=h "},
        {"#h", "hash=h "},
        {"data\\:text/plain", "protocol=data hostname= port= pathname=text/plain "},
        // ":name" is a named group, so this is no protocol: a relative pathname.
        {"data:text/plain", "pathname=data:text/plain "},
        {"https://u:p@h", "protocol=https username=u:p hostname=h port= "},
        {"https://{sub.}?talvo.ir/*", "protocol=https hostname={sub.}?talvo.ir port= pathname=/* "},
    };
    for (const Case& c : cases) {
        auto init = parse_a_constructor_string(c.input, lower_scheme);
        ASSERT_TRUE(init) << c.input << ": " << init.error().message;
        EXPECT_EQ(describe(*init), c.init) << c.input;
    }
}

TEST(ConstructorStringParser, ProtocolErrorsPropagate) {
    // A protocol pattern that does not compile fails the whole parse.
    EXPECT_FALSE(parse_a_constructor_string("(a{)://x", lower_scheme));
}

// Long runs of pattern syntax and a lone backslash: with no "://" before them the whole text is
// the pathname, however unbalanced; whether it compiles is decided later.
TEST(ConstructorStringParser, SyntaxRunsWithoutSchemeAreOnePathname) {
    std::string mixed;
    for (int i = 0; i < 4000; ++i) {
        mixed += "{[(:?*\\@#/"[i % 11];
    }
    for (const std::string& input : {mixed, std::string(10000, '{'), std::string("\\")}) {
        auto init = parse_a_constructor_string(input, lower_scheme);
        ASSERT_TRUE(init) << init.error().message;
        EXPECT_EQ(describe(*init), "pathname=" + input + " ") << input.substr(0, 20);
    }
}

}  // namespace
}  // namespace desk::urlpattern
