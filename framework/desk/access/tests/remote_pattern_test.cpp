/*
 * Compiles remote URL patterns from text and checks three things: the components the compiled
 * pattern ends up with, which addresses it matches, and the errors for texts that do not compile.
 * The first test explains the second, since a part left out of the text is completed before any
 * address is compared. Addresses go through url::parse first, so matching works on normalised URLs
 * and not on raw strings.
 */
#include <string>

#include <gtest/gtest.h>

#include "desk/access/access.hpp"
#include "desk/url/url.hpp"

namespace desk::access {
namespace {

struct ComponentCase {
    const char* text;
    const char* protocol;
    const char* username;
    const char* password;
    const char* hostname;
    const char* port;
    const char* pathname;
    // Held without its leading mark: "?a=1#top" in the text becomes "a=1" here and "top" in hash.
    const char* search;
    const char* hash;
};

TEST(RemotePattern, CompletesWhatTheTextLeavesOut) {
    const ComponentCase cases[] = {
        // Scheme and host only: any path, query and fragment, the default port only.
        {"https://app.example.com", "https", "*", "*", "app.example.com", "", "*", "*", "*"},
        {"https://*.example.com", "https", "*", "*", "*.example.com", "", "*", "*", "*"},
        // The path "/" and empty query / fragment widen to any.
        {"https://app.example.com/", "https", "*", "*", "app.example.com", "", "*", "*", "*"},
        {"https://app.example.com/?#", "https", "*", "*", "app.example.com", "", "*", "*", "*"},
        // Named parts stay as written.
        {"https://app.example.com/x/y?a=1#top", "https", "*", "*", "app.example.com", "", "/x/y",
         "a=1", "top"},
        // After a wildcard '?' is the pattern's "optional" modifier, not the query's start.
        {"https://app.example.com/x/*?", "https", "*", "*", "app.example.com", "", "/x/*?", "*",
         "*"},
        {"https://app.example.com:8443", "https", "*", "*", "app.example.com", "8443", "*", "*",
         "*"},
        // The default port written out is the default port.
        {"https://app.example.com:443", "https", "*", "*", "app.example.com", "", "*", "*", "*"},
        // Host names are compared as the URL parser writes them.
        {"https://APP.Example.COM", "https", "*", "*", "app.example.com", "", "*", "*", "*"},
    };
    for (const ComponentCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto pattern = compile_remote_pattern(c.text);
        ASSERT_TRUE(pattern) << pattern.error().message;
        // The first dereference unwraps the compile result, the arrow then follows the pointer to
        // the pattern inside it.
        EXPECT_EQ((*pattern)->protocol(), c.protocol);
        EXPECT_EQ((*pattern)->username(), c.username);
        EXPECT_EQ((*pattern)->password(), c.password);
        EXPECT_EQ((*pattern)->hostname(), c.hostname);
        EXPECT_EQ((*pattern)->port(), c.port);
        EXPECT_EQ((*pattern)->pathname(), c.pathname);
        EXPECT_EQ((*pattern)->search(), c.search);
        EXPECT_EQ((*pattern)->hash(), c.hash);
    }
}

struct MatchCase {
    const char* text;
    const char* address;
    bool matches;
};

TEST(RemotePattern, MatchesParsedAddresses) {
    // A pattern without a port accepts the scheme's default only: port 443 matches, 8443 and 444
    // do not. In "*.example.com" the star spans several labels, so a.b.example.com matches, but
    // the dot is literal, which rules out example.com and badexample.com. The host must match to
    // its end, so a longer name such as a.example.com.evil.test is refused.
    const MatchCase cases[] = {
        {"https://app.example.com", "https://app.example.com/", true},
        {"https://app.example.com", "https://app.example.com/a/b?c=d#e", true},
        {"https://app.example.com", "https://app.example.com:443/x", true},
        {"https://app.example.com", "https://app.example.com:8443/x", false},
        {"https://app.example.com", "http://app.example.com/", false},
        {"https://app.example.com", "https://user:pw@app.example.com/", true},
        {"https://app.example.com", "https://APP.EXAMPLE.COM/", true},
        {"https://app.example.com", "https://app.example.com.evil.test/", false},
        {"https://app.example.com", "https://evilapp.example.com/", false},
        {"https://*.example.com", "https://a.example.com/", true},
        {"https://*.example.com", "https://a.b.example.com/", true},
        {"https://*.example.com", "https://example.com/", false},
        {"https://*.example.com", "https://badexample.com/", false},
        {"https://*.example.com", "https://a.example.com.evil.test/", false},
        {"https://*.example.com", "https://a.example.com:444/", false},
        {"https://app.example.com:8443", "https://app.example.com:8443/", true},
        {"https://app.example.com:8443", "https://app.example.com/", false},
        {"https://app.example.com/x/*", "https://app.example.com/x/y", true},
        {"https://app.example.com/x/*", "https://app.example.com/y", false},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " vs " + c.address);
        auto pattern = compile_remote_pattern(c.text);
        ASSERT_TRUE(pattern) << pattern.error().message;
        // Parsing lowers the host's case and drops a written default port, which is why
        // APP.EXAMPLE.COM and :443 match a pattern that has neither.
        const auto address = url::parse(c.address);
        // A failure here means the table's address is bad, not the pattern; without the check the
        // next line would dereference an empty result.
        ASSERT_TRUE(address);
        EXPECT_EQ((*pattern)->test(*address), c.matches);
    }
}

TEST(RemotePattern, BadTextsAreErrorsNamingTheText) {
    // Covers texts with no scheme and host to start from, as well as a group opened with a brace
    // or a parenthesis that is never closed.
    for (const char* text : {"app.example.com", "/just/a/path", "https://{app.example.com",
                             "https://app.example.com/(unclosed", ""}) {
        SCOPED_TRACE(text);
        auto pattern = compile_remote_pattern(text);
        ASSERT_FALSE(pattern);
        // The message has to quote the whole text, so a reader can tell which entry of a
        // capability was rejected.
        EXPECT_NE(
            pattern.error().message.find("invalid remote URL pattern '" + std::string(text) + "'"),
            std::string::npos)
            << pattern.error().message;
    }
}

}  // namespace
}  // namespace desk::access
