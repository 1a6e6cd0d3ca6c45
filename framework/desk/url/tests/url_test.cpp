// What the conformance suites leave open: state overrides as URL Pattern and the setters use
// them, text that is not UTF-8, very long input, the getters and the helpers.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desk/url/host.hpp"
#include "desk/url/url.hpp"

namespace {

using desk::url::EncodeSet;
using desk::url::OverrideOutcome;
using desk::url::State;
using desk::url::Url;

Url parsed(std::string_view text) {
    auto url = desk::url::parse(text);
    EXPECT_TRUE(url.has_value()) << text;
    return url.value_or(Url{});
}

// --- State overrides ------------------------------------------------------------------------

struct OverrideCase {
    const char* start;  // URL to start from
    State state;        // state override
    const char* input;  // value handed to the parser
    OverrideOutcome outcome;
    const char* href;  // href afterwards
};

class StateOverride : public testing::TestWithParam<OverrideCase> {};

TEST_P(StateOverride, ChangesTheUrlAsTheSettersDo) {
    const auto& c = GetParam();
    Url url = parsed(c.start);
    if (c.state == State::PathStart) {
        url.path_segments.clear();  // the pathname setter empties the path first
    }
    EXPECT_EQ(desk::url::basic_url_parse(c.input, url, c.state), c.outcome);
    EXPECT_EQ(url.href(), c.href);
}

INSTANTIATE_TEST_SUITE_P(
    Setters, StateOverride,
    testing::Values(
        // Scheme: special and non-special never swap; a default port goes with the change.
        OverrideCase{"http://h:443/", State::SchemeStart, "https:", OverrideOutcome::Done,
                     "https://h/"},
        OverrideCase{"http://h/", State::SchemeStart, "foo:", OverrideOutcome::Unchanged,
                     "http://h/"},
        OverrideCase{"foo://h/", State::SchemeStart, "http:", OverrideOutcome::Unchanged,
                     "foo://h/"},
        OverrideCase{"http://u@h/", State::SchemeStart, "file:", OverrideOutcome::Unchanged,
                     "http://u@h/"},
        OverrideCase{"http://h/", State::SchemeStart, "1http:", OverrideOutcome::Failure,
                     "http://h/"},
        // Hostname: ':' is refused outright (URL Pattern turns this into an error).
        OverrideCase{"http://h/p", State::Hostname, "example.com:8080", OverrideOutcome::Failure,
                     "http://h/p"},
        OverrideCase{"http://h/p", State::Hostname, "EXAMPLE.com/ignored", OverrideOutcome::Done,
                     "http://example.com/p"},
        OverrideCase{"http://h/p", State::Host, "example.com:8080", OverrideOutcome::Done,
                     "http://example.com:8080/p"},
        OverrideCase{"http://u@h/", State::Hostname, "", OverrideOutcome::Failure, "http://u@h/"},
        OverrideCase{"sc://u@h/", State::Hostname, "", OverrideOutcome::Unchanged, "sc://u@h/"},
        OverrideCase{"file://h/p", State::Hostname, "localhost", OverrideOutcome::Done,
                     "file:///p"},
        // Port: digits up to the first other code point; nothing numeric is a failure.
        OverrideCase{"http://h/", State::Port, "8080stuff", OverrideOutcome::Done,
                     "http://h:8080/"},
        OverrideCase{"http://h:1/", State::Port, "80", OverrideOutcome::Done, "http://h/"},
        OverrideCase{"http://h/", State::Port, "x80", OverrideOutcome::Failure, "http://h/"},
        OverrideCase{"http://h/", State::Port, "65536", OverrideOutcome::Failure, "http://h/"},
        // Path start: '?' and '#' are path code points under an override.
        OverrideCase{"http://h/", State::PathStart, "/a?b#c", OverrideOutcome::Done,
                     "http://h/a%3Fb%23c"},
        OverrideCase{"http://h/", State::PathStart, "a/../b/./c", OverrideOutcome::Done,
                     "http://h/b/c"},
        // Query and fragment: '#' in a query override is encoded, not a fragment.
        OverrideCase{"http://h/?", State::Query, "a b#c'", OverrideOutcome::Done,
                     "http://h/?a%20b%23c%27"},
        OverrideCase{"sc://h/?", State::Query, "'", OverrideOutcome::Done, "sc://h/?'"},
        OverrideCase{"http://h/#", State::Fragment, "a b`<", OverrideOutcome::Done,
                     "http://h/#a%20b%60%3C"}));

TEST(StateOverride, OpaquePathAsUrlPatternCanonicalizesIt) {
    Url url;
    url.has_opaque_path = true;
    EXPECT_EQ(desk::url::basic_url_parse("text/plain,a\x01 b", url, State::OpaquePath),
              OverrideOutcome::Done);
    EXPECT_EQ(url.pathname(), "text/plain,a%01 b");
}

TEST(StateOverride, PathStartOnAUrlWithoutHostKeepsAnEmptySegment) {
    Url url;
    url.scheme = "sc";
    EXPECT_EQ(desk::url::basic_url_parse("", url, State::PathStart), OverrideOutcome::Done);
    EXPECT_EQ(url.path_segments.size(), 1u);
    EXPECT_EQ(url.pathname(), "/");
}

TEST(StateOverride, TabsAndNewlinesAreRemovedButEdgesAreNotStripped) {
    Url url = parsed("sc://h/");
    url.fragment.emplace();
    EXPECT_EQ(desk::url::basic_url_parse(" a\tb\n ", url, State::Fragment), OverrideOutcome::Done);
    EXPECT_EQ(url.hash(), "#%20ab%20");
}

// --- Input that is not UTF-8, and very long input -------------------------------------------

TEST(Utf8, InvalidBytesAreReadAsReplacementCharacters) {
    // A lone continuation byte, a truncated sequence and an overlong encoding each become one
    // U+FFFD per maximal ill-formed part, then get percent-encoded like any code point.
    const auto url = desk::url::parse("https://h/\x80x\xE2\x82y\xC0\xAF?\xFF#\xED\xA0\x80");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->pathname(), "/%EF%BF%BDx%EF%BF%BDy%EF%BF%BD%EF%BF%BD");
    EXPECT_EQ(url->search(), "?%EF%BF%BD");
    EXPECT_EQ(url->hash(), "#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
}

TEST(Utf8, InvalidBytesInAHostFail) {
    EXPECT_FALSE(
        desk::url::parse("https://ex\xFF"
                         "ample.com/"));
    EXPECT_FALSE(desk::url::parse("https://ex%FFample.com/"));
    EXPECT_EQ(parsed("sc://ex\xFF/").hostname(), "ex%EF%BF%BD");
}

TEST(Utf8, ValidMultibyteTextIsUntouched) {
    const auto url = desk::url::parse("https://m\xC3\xBCnchen.de/\xF0\x9F\x98\x80");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->hostname(), "xn--mnchen-3ya.de");
    EXPECT_EQ(url->pathname(), "/%F0%9F%98%80");
}

TEST(LongInput, LongButReasonableInputParses) {
    const std::string path(100000, 'a');
    const auto url = desk::url::parse("https://h/" + path + "/../b");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->pathname(), "/b");
    const std::string many_dots(50000, '.');
    EXPECT_FALSE(desk::url::parse("http://" + many_dots + "1/"));  // too many IPv4 parts
}

TEST(LongInput, InputAboveTheLimitFails) {
    const std::string prefix = "https://h/";
    const std::string at_limit =
        prefix + std::string(desk::url::kMaxInputBytes - prefix.size(), 'a');
    EXPECT_TRUE(desk::url::parse(at_limit));
    const std::string above = at_limit + "a";
    EXPECT_FALSE(desk::url::parse(above));
    Url url = parsed("https://h/");
    EXPECT_EQ(desk::url::basic_url_parse(above, url, State::Query), OverrideOutcome::Failure);
    EXPECT_EQ(url.href(), "https://h/");
}

TEST(LongInput, ManyCredentialsSeparatorsStayLinear) {
    std::string input = "https://";
    for (int i = 0; i < 20000; ++i) {
        input += "u:p@";
    }
    input += "h/";
    const auto url = desk::url::parse(input);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->hostname(), "h");
    EXPECT_EQ(url->username, "u");
}

// --- Getters, origin and host forms ---------------------------------------------------------

TEST(Getters, ComponentsOfAPortalAddress) {
    const Url url =
        parsed("HTTPS://User:Pa%20ss@App.Talvo.IR:443/app/skyfold?standalone=1&sv=1.0.0.2#");
    EXPECT_EQ(url.href(), "https://User:Pa%20ss@app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2#");
    EXPECT_EQ(url.protocol(), "https:");
    EXPECT_EQ(url.host_and_port(), "app.talvo.ir");
    EXPECT_EQ(url.hostname(), "app.talvo.ir");
    EXPECT_EQ(url.port_text(), "");
    EXPECT_EQ(url.pathname(), "/app/skyfold");
    EXPECT_EQ(url.search(), "?standalone=1&sv=1.0.0.2");
    EXPECT_EQ(url.hash(), "");  // an empty fragment reads as ""
    EXPECT_TRUE(url.fragment.has_value());
    EXPECT_EQ(url.origin(), "https://app.talvo.ir");
}

TEST(Getters, OriginsOfOtherSchemes) {
    EXPECT_EQ(parsed("http://h:8080/x").origin(), "http://h:8080");
    EXPECT_EQ(parsed("blob:https://h:1/uuid").origin(), "https://h:1");
    EXPECT_EQ(parsed("blob:sc://h/uuid").origin(), "null");
    EXPECT_EQ(parsed("file:///etc/passwd").origin(), "null");
    EXPECT_EQ(parsed("data:text/plain,x").origin(), "null");
}

TEST(Getters, NullHostAndPort) {
    const Url url = parsed("mailto:someone@example.com");
    EXPECT_FALSE(url.host);
    EXPECT_EQ(url.host_and_port(), "");
    EXPECT_EQ(url.hostname(), "");
    EXPECT_EQ(url.pathname(), "someone@example.com");
}

TEST(Hosts, LookalikeNumbersAndBracketsNormalise) {
    // What the same-host checks compare: every spelling of one address serialises alike.
    EXPECT_EQ(parsed("http://0x7f.1/").hostname(), "127.0.0.1");
    EXPECT_EQ(parsed("http://2130706433/").hostname(), "127.0.0.1");
    EXPECT_EQ(parsed("http://0177.0.0.01/").hostname(), "127.0.0.1");
    EXPECT_EQ(parsed("http://[0:0:0:0:0:ffff:7f00:1]/").hostname(), "[::ffff:7f00:1]");
    EXPECT_EQ(parsed("http://APP.talvo.ir./").hostname(), "app.talvo.ir.");
    EXPECT_FALSE(desk::url::parse("http://app.talvo.ir%2Fevil.com/"));
    EXPECT_FALSE(desk::url::parse("http://1.2.3.4.5/"));
    EXPECT_FALSE(desk::url::parse("http://app.talvo.0x100000000/"));
}

TEST(Hosts, HostParseAndHelpers) {
    EXPECT_EQ(desk::url::host_parse("[::1]", false), "[::1]");
    EXPECT_EQ(desk::url::host_parse("a%20b", true), "a%20b");
    EXPECT_FALSE(desk::url::host_parse("a b", true));
    EXPECT_FALSE(desk::url::host_parse("", false));
    EXPECT_EQ(desk::url::domain_to_ascii("B\xC3\xBC"
                                         "cher.de"),
              "xn--bcher-kva.de");
    EXPECT_EQ(desk::url::domain_to_ascii("XN--ZCA"), "xn--zca");
    EXPECT_FALSE(desk::url::domain_to_ascii(""));
    EXPECT_TRUE(desk::url::ends_in_a_number("a.0x"));
    EXPECT_FALSE(desk::url::ends_in_a_number("a.0xg"));
}

TEST(Hosts, RepeatedInternationalNamesGiveTheSameAnswers) {
    // International names are remembered per thread; more names than it keeps, asked twice in
    // turn, must give exactly what a fresh conversion gives (failures included).
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
        names.push_back("b\xC3\xBC" + std::to_string(i) + ".de");
    }
    names.push_back("\xE2\x80\x8D.example");  // a joiner: fails
    std::vector<std::optional<std::string>> first;
    for (const auto& name : names) {
        first.push_back(desk::url::domain_to_ascii(name));
    }
    EXPECT_EQ(first[3], "xn--b3-xka.de");
    EXPECT_FALSE(first.back());
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(desk::url::domain_to_ascii(names[i]), first[i]) << names[i];
        }
    }
}

TEST(Schemes, SpecialSchemesAndDefaultPorts) {
    for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        EXPECT_TRUE(desk::url::is_special_scheme(scheme)) << scheme;
    }
    EXPECT_FALSE(desk::url::is_special_scheme("HTTP"));
    EXPECT_FALSE(desk::url::is_special_scheme("blob"));
    EXPECT_EQ(desk::url::default_port("ws"), 80);
    EXPECT_EQ(desk::url::default_port("wss"), 443);
    EXPECT_EQ(desk::url::default_port("ftp"), 21);
    EXPECT_FALSE(desk::url::default_port("file"));
}

TEST(PercentEncode, SetsAndSpaceAsPlus) {
    EXPECT_EQ(desk::url::utf8_percent_encode("a b/?#", EncodeSet::Path), "a%20b/%3F%23");
    EXPECT_EQ(desk::url::utf8_percent_encode("a b/?#", EncodeSet::Component), "a%20b%2F%3F%23");
    EXPECT_EQ(desk::url::utf8_percent_encode("a b~!", EncodeSet::FormUrlencoded, true),
              "a+b%7E%21");
    EXPECT_EQ(desk::url::utf8_percent_encode("'", EncodeSet::Query), "'");
    EXPECT_EQ(desk::url::utf8_percent_encode("'", EncodeSet::SpecialQuery), "%27");
    EXPECT_EQ(desk::url::utf8_percent_encode("\xFF", EncodeSet::C0Control), "%EF%BF%BD");
}

TEST(Parse, BaseThatFailsMakesTheParseFail) {
    EXPECT_FALSE(desk::url::parse("/path", std::string_view("not a url")));
    EXPECT_EQ(desk::url::parse("../x?y", std::string_view("https://h/a/b/c"))->href(),
              "https://h/a/x?y");
}

}  // namespace
