#include "desk/urlpattern/urlpattern.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "desk/url/url.hpp"

namespace desk::urlpattern {
namespace {

TEST(URLPattern, ExecReportsGroups) {
    auto pattern = URLPattern::create("https://:sub.example.com/books/:id(\\d+)", std::nullopt);
    ASSERT_TRUE(pattern) << pattern.error().message;
    auto result = pattern->exec(URLPatternInput{std::string("https://shop.example.com/books/42")});
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->has_value());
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
    EXPECT_FALSE(URLPattern::create("https://example.com:99999", std::nullopt));
    EXPECT_FALSE(URLPattern::create("https://example.com/(a{)", std::nullopt));
    EXPECT_FALSE(URLPattern::create("https://example.com/:a/:a", std::nullopt));
}

TEST(URLPattern, BadInputGivesAnErrorOrAResult) {
    const std::string inputs[] = {
        std::string("https://\xFF\xFE/\xC0\x80", 12),
        std::string(20000, '{'),
        std::string(20000, '('),
        "https://x/" + std::string(3000, '(') + "?:a" + std::string(3000, ')'),
        std::string("https://x/\0:a", 13),
    };
    for (const std::string& input : inputs) {
        auto pattern = URLPattern::create(input, std::nullopt);
        if (pattern) {
            (void)pattern->test(URLPatternInput{input});
        }
    }
    SUCCEED();
}

TEST(URLPattern, CatastrophicRegexpIsBounded) {
    auto pattern = URLPattern::create("https://x/((?:a+)+)b", std::nullopt);
    ASSERT_TRUE(pattern);
    auto url = url::parse("https://x/" + std::string(20000, 'a'));
    ASSERT_TRUE(url);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pattern->test(*url));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(URLPattern, IgnoreCaseAppliesToPathSearchHash) {
    URLPatternOptions options;
    options.ignore_case = IgnoreCase::Yes;
    auto pattern = URLPattern::create("https://example.com/Foo?Bar#Baz", std::nullopt, options);
    ASSERT_TRUE(pattern);
    auto url = url::parse("https://EXAMPLE.com/fOO?bar#BAZ");
    ASSERT_TRUE(url);
    EXPECT_TRUE(pattern->test(*url));
}

}  // namespace
}  // namespace desk::urlpattern
