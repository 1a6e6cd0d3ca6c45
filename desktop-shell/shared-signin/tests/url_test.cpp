#include "shared_signin/url.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shared_signin/net.hpp"

namespace shared_signin {
namespace {

struct Case {
    std::string input;
    std::string output;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << testing::PrintToString(c.input);
}

class PercentEncode : public testing::TestWithParam<Case> {};

TEST_P(PercentEncode, EncodesAllButUnreserved) {
    EXPECT_EQ(percent_encode(GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Table, PercentEncode,
                         testing::Values(Case{"", ""}, Case{"~-._", "~-._"},
                                         Case{"a b/c", "a%20b%2Fc"}, Case{"\xC3\xA9", "%C3%A9"},
                                         Case{"/app/x?y=1&z=2", "%2Fapp%2Fx%3Fy%3D1%26z%3D2"},
                                         Case{"?=&#+%", "%3F%3D%26%23%2B%25"},
                                         Case{std::string("\0\xFF", 2), "%00%FF"},
                                         Case{"AZaz09", "AZaz09"}));

class SanitizeNextPath : public testing::TestWithParam<Case> {};

TEST_P(SanitizeNextPath, KeepsThePathOnThePortal) {
    const auto& c = GetParam();
    EXPECT_EQ(sanitize_next_path(c.input), c.output) << c.input;
    // White space around the input, Unicode White_Space included, changes nothing.
    for (const std::string pad : {" ", "\n", " \t\r\n ", "\xE2\x80\x83", "\xC2\xA0\xE3\x80\x80"}) {
        EXPECT_EQ(sanitize_next_path(pad + c.input + pad), c.output) << pad << c.input;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SanitizeNextPath,
    testing::Values(Case{"", "/"}, Case{"   ", "/"}, Case{"panel", "/"}, Case{"https://host", "/"},
                    Case{"https://host/app/x?y=1#z", "/app/x?y=1#z"},
                    Case{"https://host?x=1", "/?x=1"}, Case{"https://host#top", "/#top"},
                    Case{"panel/a?b", "/a?b"}, Case{"//host/path", "/host/path"},
                    Case{"https:///x", "/x"}, Case{"https://host//x", "/x"},
                    Case{"a://b://c/d", "/c/d"}, Case{"ftp://h/%41", "/%41"},
                    Case{"https://host////x", "/x"}, Case{"https://h/a b", "/a b"},
                    // Read by the URL parser, these would lead to another host.
                    Case{"https://h/\\evil.example/x", "/evil.example/x"},
                    Case{"https://h/\t/evil.example/x", "/evil.example/x"},
                    Case{"https://h/\r\n/evil.example/x", "/evil.example/x"},
                    Case{"https://h\\\\evil.example", "/"}, Case{"https://h/a\\b", "/a\\b"},
                    Case{"https://h/a\tb", "/ab"}));

TEST(SessionHandoffUrl, JoinsBaseTicketAndEncodedNext) {
    EXPECT_EQ(
        session_handoff_url("T+k/1", "/app/x?y=1"),
        std::string(PORTAL_BASE) + "/api/sso/session?ticket=T%2Bk%2F1&next=%2Fapp%2Fx%3Fy%3D1");
    // Passed through undecoded, then encoded once more.
    const auto next = sanitize_next_path("https://host/a%41");
    EXPECT_EQ(next, "/a%41");
    EXPECT_TRUE(session_handoff_url("t", next).ends_with("&next=%2Fa%2541"));
}

TEST(PortalBase, IsAnHttpsOriginWithoutPathOrSlash) {
    const std::string base = PORTAL_BASE;
    ASSERT_TRUE(base.starts_with("https://"));
    EXPECT_EQ(base.find('/', 8), std::string::npos);
    EXPECT_EQ(base.find(':', 8), std::string::npos);
}

}  // namespace
}  // namespace shared_signin
