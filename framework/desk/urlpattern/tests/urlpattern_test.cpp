/*
 * Builds whole URL patterns from constructor strings and matches them against address strings or
 * parsed URLs. Creation and string matching return a result that may hold an error, so the tests
 * check it before looking at the match; testing a parsed URL gives a plain bool. Beyond group
 * reporting, the cases cover malformed and oversized patterns, a bound on matching time and case
 * folding.
 */
#include "desk/urlpattern/urlpattern.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "desk/url/url.hpp"

namespace desk::urlpattern {
namespace {

TEST(URLPattern, ExecReportsGroups) {
    // The "(\\d+)" belongs to ":id" and replaces its default segment wildcard, which is what makes
    // has_regexp_groups true; ":sub" keeps the wildcard.
    auto pattern = URLPattern::create("https://:sub.example.com/books/:id(\\d+)", std::nullopt);
    ASSERT_TRUE(pattern) << pattern.error().message;
    auto result = pattern->exec(URLPatternInput{std::string("https://shop.example.com/books/42")});
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->has_value());
    // Two layers are unwrapped: the outer one tells an error from a completed match attempt, the
    // inner one a match from a miss. The "/books/x" case below is a success holding no match.
    const URLPatternResult& match = **result;
    ASSERT_EQ(match.hostname.groups.size(), 1u);
    EXPECT_EQ(match.hostname.groups[0].first, "sub");
    EXPECT_EQ(match.hostname.groups[0].second, "shop");
    ASSERT_EQ(match.pathname.groups.size(), 1u);
    EXPECT_EQ(match.pathname.groups[0].second, "42");
    EXPECT_TRUE(pattern->has_regexp_groups());
    auto miss = pattern->exec(URLPatternInput{std::string("https://shop.example.com/books/x")});
    ASSERT_TRUE(miss);
    EXPECT_FALSE(miss->has_value());
}

TEST(URLPattern, ConstructionErrors) {
    EXPECT_FALSE(URLPattern::create("/relative", std::nullopt));          // needs a base
    EXPECT_FALSE(URLPattern::create("/relative", std::string_view("")));  // bad base
    EXPECT_FALSE(URLPattern::create("https://exa mple.com", std::nullopt));
    // Ports are 16-bit, so 99999 is above the maximum of 65535.
    EXPECT_FALSE(URLPattern::create("https://example.com:99999", std::nullopt));
    EXPECT_FALSE(URLPattern::create("https://example.com/(a{)", std::nullopt));
    EXPECT_FALSE(URLPattern::create("https://example.com/:a/:a", std::nullopt));
}

TEST(URLPattern, BadInputGivesAnErrorOrAResult) {
    // Error means that creation fails with a non-empty message; MatchesItself means that the
    // pattern compiles and accepts its own text as input.
    enum class Outcome { Error, MatchesItself };
    struct Case {
        std::string input;
        Outcome outcome;
    };
    // The explicit length 13 in the last case keeps the bytes from the NUL on, where a plain C
    // string would stop. There the path's fixed text becomes "/%00" and the group "a" captures the
    // literal ":a" of the input.
    const Case cases[] = {
        {std::string("https://\xFF\xFE/\xC0\x80", 12), Outcome::Error},  // ill-formed host
        {std::string(20000, '{'), Outcome::Error},                       // relative, and no base
        {std::string(20000, '('), Outcome::Error},
        {"https://x/" + std::string(3000, '(') + "?:a" + std::string(3000, ')'), Outcome::Error},
        // The NUL is percent-encoded like any other byte a path may not hold.
        {std::string("https://x/\0:a", 13), Outcome::MatchesItself},
    };
    for (const Case& c : cases) {
        // Inputs run to 20000 bytes, so failure messages show just the first 24.
        const std::string shown = c.input.substr(0, 24);
        auto pattern = URLPattern::create(c.input, std::nullopt);
        if (c.outcome == Outcome::Error) {
            ASSERT_FALSE(pattern) << shown;
            EXPECT_FALSE(pattern.error().message.empty()) << shown;
            continue;
        }
        ASSERT_TRUE(pattern) << shown << ": " << pattern.error().message;
        auto matched = pattern->test(URLPatternInput{c.input});
        ASSERT_TRUE(matched) << shown << ": " << matched.error().message;
        EXPECT_TRUE(*matched) << shown;
    }
}

TEST(URLPattern, CatastrophicRegexpIsBounded) {
    auto pattern = URLPattern::create("https://x/((?:a+)+)b", std::nullopt);
    ASSERT_TRUE(pattern);
    auto url = url::parse("https://x/" + std::string(20000, 'a'));
    ASSERT_TRUE(url);
    // The clock starts after the pattern and the URL are ready, so it times matching alone. A
    // false result could be a miss or a limit reached; the time check shows that the work was
    // bounded.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pattern->test(*url));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(URLPattern, IgnoreCaseAppliesToPathSearchHash) {
    URLPatternOptions options;
    options.ignore_case = IgnoreCase::Yes;
    // The "?" follows a plain character, so it starts the search part instead of making something
    // optional.
    auto pattern = URLPattern::create("https://example.com/Foo?Bar#Baz", std::nullopt, options);
    ASSERT_TRUE(pattern);
    // The upper-case host matches because the URL parser lower-cases it, not because of the
    // option.
    auto url = url::parse("https://EXAMPLE.com/fOO?bar#BAZ");
    ASSERT_TRUE(url);
    EXPECT_TRUE(pattern->test(*url));
}

}  // namespace
}  // namespace desk::urlpattern
