/*
 * Checks the same-host rules through two tables, one for the yes-or-no page check and one for the
 * address parser that also gives a reason for refusal. Each row runs as its own test, named after
 * the row.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "main/panel.hpp"
#include "main/windows/panel_host.hpp"

namespace talvo {
namespace {

const std::string host = build::kPortalHost;

struct OwnPageCase {
    // Becomes the last part of the test name, so it must be unique within its table and hold only
    // letters, digits and underscores.
    const char* name;
    std::string label;
    std::string address;
    bool own;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OwnPageCase; without it a failing row is printed as raw bytes.
void PrintTo(const OwnPageCase& c, std::ostream* out) {
    *out << c.name;
}

class OwnPanelPage : public testing::TestWithParam<OwnPageCase> {};

TEST_P(OwnPanelPage, NeedsMainHttpsAndThePanelHost) {
    EXPECT_EQ(is_own_panel_page(GetParam().label, GetParam().address), GetParam().own);
}

// Hosts are compared whole: a label put before the panel host, or .evil.example put after it,
// makes another host and gives false. The upper_case_host row spells out a fixed host, so it
// expects true only in a build whose host is app.talvo.ir.
INSTANTIATE_TEST_SUITE_P(
    Pages, OwnPanelPage,
    testing::Values(
        OwnPageCase{"panel_itself", "main", PANEL_ADDRESS, true},
        OwnPageCase{"port_and_path_ignored", "main", "https://" + host + ":8443/other?x#y", true},
        OwnPageCase{"user_info_ignored", "main", "https://u:p@" + host + "/", true},
        OwnPageCase{"upper_case_host", "main", "HTTPS://" + std::string("APP.") + "TALVO.IR/",
                    host == "app.talvo.ir"},
        OwnPageCase{"http_scheme", "main", "http://" + host + "/app/skyfold", false},
        OwnPageCase{"other_host", "main", "https://evil.example/app/skyfold", false},
        OwnPageCase{"sub_domain", "main", "https://x." + host + "/", false},
        OwnPageCase{"host_as_prefix", "main", "https://" + host + ".evil.example/", false},
        OwnPageCase{"further_window", "talvo-battle-1", PANEL_ADDRESS, false},
        OwnPageCase{"label_case", "Main", PANEL_ADDRESS, false},
        OwnPageCase{"unreadable_address", "main", "", false},
        OwnPageCase{"not_an_address", "main", "not an address", false},
        OwnPageCase{"local_page", "main", "desk://localhost/index.html", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct HostCase {
    const char* name;
    std::string text;
    // Empty means the text is accepted, and only then is normalised compared.
    std::optional<HostRefusal> refusal;
    std::string normalised;
};

void PrintTo(const HostCase& c, std::ostream* out) {
    *out << c.name;
}

class PanelHostAddress : public testing::TestWithParam<HostCase> {};

TEST_P(PanelHostAddress, AcceptsOnlyHttpsOnThePanelHost) {
    const auto& c = GetParam();
    auto address = parse_panel_host_address(c.text);
    if (c.refusal) {
        // ASSERT ends the test here, because error() may be read only when there is no address.
        ASSERT_FALSE(address);
        EXPECT_EQ(address.error(), *c.refusal);
    } else {
        ASSERT_TRUE(address);
        EXPECT_EQ(address->href(), c.normalised);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PanelHostAddress,
    testing::Values(HostCase{"panel", PANEL_ADDRESS, std::nullopt, PANEL_ADDRESS},
                    HostCase{"upper_case_is_normalised", "HTTPS://APP.TALVO.IR/Game?id=1",
                             std::nullopt, "https://app.talvo.ir/Game?id=1"},
                    HostCase{"port_kept", "https://" + host + ":444/a/../b", std::nullopt,
                             "https://" + host + ":444/b"},
                    HostCase{"http_refused", "http://" + host + "/", HostRefusal::ForeignHost, ""},
                    HostCase{"other_host_refused", "https://example.org/", HostRefusal::ForeignHost,
                             ""},
                    HostCase{"not_an_address", "not an address", HostRefusal::BadAddress, ""},
                    HostCase{"relative", "/app/skyfold", HostRefusal::BadAddress, ""},
                    HostCase{"empty", "", HostRefusal::BadAddress, ""},
                    HostCase{"no_host", "https:", HostRefusal::BadAddress, ""},
                    HostCase{"file_scheme", "file:///etc/passwd", HostRefusal::ForeignHost, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvo
