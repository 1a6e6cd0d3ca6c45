// The access check's use: a remote grant's origin pattern, completed with any path, query and
// fragment and the empty (default) port, matched against the parsed address of the calling page.

#include <gtest/gtest.h>

#include "desk/core/compiler_quirks.hpp"
#include "desk/url/url.hpp"
#include "desk/urlpattern/urlpattern.hpp"

namespace desk::urlpattern {
namespace {

// The completed pattern as an init, as the bare origin string (whose later components default
// to "*" and whose port to ""), and as a string that writes every part out ("\\?" keeps "?"
// from reading as a modifier of the "*" before it).
enum class Build { Init, OriginString, FullString };

std::string pattern_text(std::string_view host, Build build) {
    return "https://" + std::string(host) + (build == Build::FullString ? "/*\\?*#*" : "");
}

URLPattern capability(std::string_view host, Build build) {
    if (build == Build::Init) {
        URLPatternInit init;
        init.protocol = "https";
        init.hostname = std::string(host);
        init.port = "";
        DESK_GCC12_BOGUS_RESTRICT(init.pathname = "*";)
        DESK_GCC12_BOGUS_RESTRICT(init.search = "*";)
        init.hash = "*";
        auto pattern = URLPattern::create(init);
        EXPECT_TRUE(pattern) << pattern.error().message;
        return std::move(pattern).value();
    }
    const std::string text = pattern_text(host, build);
    auto pattern = URLPattern::create(text, std::nullopt);
    EXPECT_TRUE(pattern) << pattern.error().message;
    return std::move(pattern).value();
}

class AccessPattern : public ::testing::TestWithParam<Build> {
  protected:
    bool admits(std::string_view host, std::string_view address) {
        const URLPattern pattern = capability(host, GetParam());
        auto url = url::parse(address);
        EXPECT_TRUE(url) << address;
        if (!url) {
            return false;
        }
        const bool fast = pattern.test(*url);
        // The hot path must agree with the Standard's match on the same address.
        auto standard = pattern.test(URLPatternInput{std::string(address)});
        EXPECT_TRUE(standard);
        EXPECT_EQ(fast, standard && *standard) << address;
        return fast;
    }
};

TEST_P(AccessPattern, PortalOrigin) {
    EXPECT_TRUE(admits("app.talvo.ir", "https://app.talvo.ir/"));
    EXPECT_TRUE(admits("app.talvo.ir", "https://app.talvo.ir/panel/x?a=1#top"));
    EXPECT_TRUE(admits("app.talvo.ir", "https://app.talvo.ir:443/panel"));  // default port
    EXPECT_TRUE(admits("app.talvo.ir", "https://APP.Talvo.IR/"));           // parser lower-cases
    EXPECT_TRUE(admits("app.talvo.ir", "https://user:pw@app.talvo.ir/"));
    EXPECT_FALSE(admits("app.talvo.ir", "https://app.talvo.ir:8443/"));
    EXPECT_FALSE(admits("app.talvo.ir", "http://app.talvo.ir/"));
    EXPECT_FALSE(admits("app.talvo.ir", "https://app.talvo.ir.evil.example/"));
    EXPECT_FALSE(admits("app.talvo.ir", "https://play.talvo.ir/"));
}

TEST_P(AccessPattern, EverySubdomain) {
    EXPECT_TRUE(admits("*.talvo.ir", "https://app.talvo.ir/"));
    EXPECT_TRUE(admits("*.talvo.ir", "https://a.b.talvo.ir/deep/path"));  // two labels
    EXPECT_TRUE(admits("*.talvo.ir", "https://PLAY.TALVO.IR:443/"));
    EXPECT_FALSE(admits("*.talvo.ir", "https://talvo.ir/"));  // the bare domain
    EXPECT_FALSE(admits("*.talvo.ir", "https://eviltalvo.ir/"));
    EXPECT_FALSE(admits("*.talvo.ir", "https://app.talvo.ir:8443/"));
    EXPECT_FALSE(admits("*.talvo.ir", "http://app.talvo.ir/"));
    EXPECT_FALSE(admits("*.talvo.ir", "wss://app.talvo.ir/"));
    EXPECT_FALSE(admits("*.talvo.ir", "https://app.talvo.ir.example/"));
}

INSTANTIATE_TEST_SUITE_P(BothForms, AccessPattern,
                         ::testing::Values(Build::Init, Build::OriginString, Build::FullString));

TEST(AccessPatternShape, CompletedPatternComponents) {
    const URLPattern full = capability("*.talvo.ir", Build::FullString);
    EXPECT_EQ(full.pathname(), "/*");
    EXPECT_EQ(full.search(), "*");
    const URLPattern pattern = capability("*.talvo.ir", Build::OriginString);
    EXPECT_EQ(pattern.protocol(), "https");
    EXPECT_EQ(pattern.hostname(), "*.talvo.ir");
    EXPECT_EQ(pattern.port(), "");
    EXPECT_EQ(pattern.pathname(), "*");
    EXPECT_EQ(pattern.search(), "*");
    EXPECT_EQ(pattern.hash(), "*");
    EXPECT_EQ(pattern.username(), "*");
    EXPECT_FALSE(pattern.has_regexp_groups());
}

}  // namespace
}  // namespace desk::urlpattern
