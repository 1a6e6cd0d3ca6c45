// Start-up through the real binary: the main window, the start address rule, the boot variables,
// the boot language from "reg", the title and the exit codes.

#include <gtest/gtest.h>

#include "bed/main.hpp"
#include "bed/wait.hpp"
#include "bed/x11.hpp"
#include "e2e.hpp"

namespace {

using namespace e2e;

const std::string kPanelAddress = "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2";
const std::string kReportGlobals =
    "report({panel: window.__TL_PANEL_URL, lang: window.__TL_BOOT_LANG,"
    " path: location.pathname, search: location.search})";

// English user interface and no "reg" unless a test adds one.
std::vector<bed::EnvChange> english() {
    return {{"LANG", "en_US.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}};
}

class StartupTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(portal.reset()); }
    bed::Portal portal;
};

TEST_F(StartupTest, MainWindowOpensMaximizedOnThePanelAndExitsWithZeroWhenClosed) {
    ASSERT_TRUE(serve_report_page(portal, "/app/skyfold", kReportGlobals));
    bed::Program program({}, english());
    ASSERT_TRUE(program.started()) << program.start_error();

    const auto report = wait_report_with(portal, "panel", 30s);
    ASSERT_TRUE(report) << program.stderr_text();
    EXPECT_EQ((*report)["panel"], kPanelAddress);
    EXPECT_EQ((*report)["lang"], "");
    EXPECT_EQ((*report)["search"], "?standalone=1&sv=1.0.0.2");
    const auto request = portal.wait_for_request("/app/skyfold", 1s);
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["query"], "standalone=1&sv=1.0.0.2");

    bed::X11 x;
    ASSERT_TRUE(x.ok());
    const auto window = x.wait_for_window_by_title("Skyfold", 10s);
    ASSERT_TRUE(window);
    EXPECT_TRUE(bed::wait_until([&] { return x.state(*window).maximized(); }, 10s));
    EXPECT_EQ(x.wm_class(*window).class_name, "ir.talvo.desktop.skyfold");

    ASSERT_TRUE(x.close(*window));
    EXPECT_EQ(program.wait_exit(15s), 0);
}

struct FirstArgumentCase {
    std::string name;
    std::string argument;
    std::string served_path;  // where the window is expected to go
    bool replaces;            // whether the argument becomes the start address
};

void PrintTo(const FirstArgumentCase& c, std::ostream* out) {
    *out << c.name;
}

class FirstArgumentTest : public StartupTest,
                          public testing::WithParamInterface<FirstArgumentCase> {};

TEST_P(FirstArgumentTest, OnlyHttpsOnThePanelHostBecomesTheStartAddress) {
    const auto& c = GetParam();
    ASSERT_TRUE(serve_report_page(portal, c.served_path, kReportGlobals));
    bed::Program program({c.argument}, english());
    const auto report = wait_report_with(portal, "panel", 30s);
    ASSERT_TRUE(report) << program.stderr_text();
    EXPECT_EQ((*report)["panel"], c.replaces ? c.argument : kPanelAddress);
    EXPECT_EQ((*report)["path"], c.served_path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstArgumentTest,
    testing::Values(
        FirstArgumentCase{"OtherPathSameHost", "https://app.talvo.ir/app/other?x=1&y=2",
                          "/app/other", true},
        FirstArgumentCase{"ExplicitDefaultPort", "https://app.talvo.ir:443/app/third", "/app/third",
                          true},
        FirstArgumentCase{"HttpScheme", "http://app.talvo.ir/app/other", "/app/skyfold", false},
        FirstArgumentCase{"AnotherHost", "https://other.test/app/other", "/app/skyfold", false},
        FirstArgumentCase{"Subdomain", "https://x.y.talvo.ir/app/other", "/app/skyfold", false},
        FirstArgumentCase{"Option", "--verbose", "/app/skyfold", false}),
    [](const auto& info) { return info.param.name; });

// The stub page is local: nothing reaches the portal. The stub shows nothing that a test could
// wait for, so the test moves the same web view on to a later page: a sign-out made by another
// process sends the main window to its start address, as the second page of its history. Had the
// window gone to the portal at first, that load would have come before this one.
TEST_F(StartupTest, UpperCaseSchemeOpensTheEmbeddedStubPage) {
    const std::string address = "HTTPS://APP.talvo.ir/app/skyfold";
    ASSERT_TRUE(serve_report_page(
        portal, "/app/skyfold",
        "report({panel: window.__TL_PANEL_URL, path: location.pathname, pages: history.length})"));
    bed::Program program({address}, english());
    bed::X11 x;
    ASSERT_TRUE(x.wait_for_window_by_title("Skyfold", 30s)) << program.stderr_text();

    bed::Program elsewhere({"--talvo-signout"}, english());
    ASSERT_EQ(elsewhere.wait_exit(15s), 0) << elsewhere.stderr_text();
    const auto report = wait_report(portal, 15s, [](const json& r) { return r["pages"] == 2; });
    ASSERT_TRUE(report) << "reports: " << json(reports(portal)).dump() << "\n"
                        << program.stderr_text();
    // The boot variables still hold the address as it was given.
    EXPECT_EQ((*report)["panel"], address);
    EXPECT_EQ((*report)["path"], "/app/skyfold");
    EXPECT_EQ(reports(portal).size(), 1u);
    EXPECT_EQ(portal.requests("/app/skyfold").size(), 1u);
    EXPECT_TRUE(program.running());
}

TEST_F(StartupTest, PersianUserInterfaceGivesThePersianTitle) {
    ASSERT_TRUE(serve_report_page(portal, "/app/skyfold", kReportGlobals));
    bed::Program program({}, {{"LANG", "fa_IR.UTF-8"}, {"LC_ALL", std::nullopt}});
    bed::X11 x;
    EXPECT_TRUE(x.wait_for_window_by_title("اسکایفولد", 30s)) << program.stderr_text();
}

struct RegCase {
    std::string name;
    std::string output;
    std::string language;
};

void PrintTo(const RegCase& c, std::ostream* out) {
    *out << c.name;
}

class BootLanguageTest : public StartupTest, public testing::WithParamInterface<RegCase> {};

TEST_P(BootLanguageTest, InstallerLanguageComesFromReg) {
    const auto& c = GetParam();
    ASSERT_TRUE(serve_report_page(portal, "/app/skyfold", kReportGlobals));
    StandIns stand_ins;
    stand_ins.add_recorder("reg", c.output);
    auto env = english();
    env.push_back(stand_ins.path());
    bed::Program program({}, env);
    const auto report = wait_report_with(portal, "lang", 30s);
    ASSERT_TRUE(report) << program.stderr_text();
    EXPECT_EQ((*report)["lang"], c.language);
    // One candidate: the identifier's maker word; a number of any kind ends the search.
    const std::vector<std::vector<std::string>> expected_runs = {
        {"query", "HKCU\\Software\\talvo\\Talvo-skyfold", "/v", "Installer Language"}};
    EXPECT_EQ(stand_ins.runs("reg"), expected_runs);
}

const std::string kRegPrefix =
    "\r\nHKEY_CURRENT_USER\\Software\\talvo\\Talvo-skyfold\r\n"
    "    Installer Language    REG_SZ    ";

INSTANTIATE_TEST_SUITE_P(Cases, BootLanguageTest,
                         testing::Values(RegCase{"Persian", kRegPrefix + "1065\r\n\r\n", "fa"},
                                         RegCase{"PersianWithPlus", kRegPrefix + "+1065\r\n", "fa"},
                                         RegCase{"English", kRegPrefix + "1033\r\n", "en"},
                                         RegCase{"Arabic", kRegPrefix + "1025\r\n", "ar"},
                                         RegCase{"German", kRegPrefix + "1031\r\n", ""},
                                         RegCase{"Hexadecimal", kRegPrefix + "0x429\r\n", ""},
                                         RegCase{"NoOutput", "", ""}),
                         [](const auto& info) { return info.param.name; });

// "reg" runs while the program starts and is read when the window is built; both of its streams
// are drained together, so a "reg" that fills one pipe while the other is read still ends.
TEST_F(StartupTest, RegWritingMuchOnBothStreamsIsReadToItsEnd) {
    ASSERT_TRUE(serve_report_page(portal, "/app/skyfold", kReportGlobals));
    StandIns stand_ins;
    stand_ins.add("reg",
                  "head -c 300000 /dev/zero | tr '\\0' e >&2\n"
                  "head -c 300000 /dev/zero | tr '\\0' ' '\n"
                  "printf 'REG_SZ    1065\\r\\n'\n");
    auto env = english();
    env.push_back(stand_ins.path());
    bed::Program program({}, env);
    const auto report = wait_report_with(portal, "lang", 30s);
    ASSERT_TRUE(report) << program.stderr_text();
    EXPECT_EQ((*report)["lang"], "fa");
}

TEST_F(StartupTest, MissingRegGivesAnEmptyBootLanguage) {
    ASSERT_TRUE(serve_report_page(portal, "/app/skyfold", kReportGlobals));
    bed::Program program({}, english());
    const auto report = wait_report_with(portal, "lang", 30s);
    ASSERT_TRUE(report) << program.stderr_text();
    EXPECT_EQ((*report)["lang"], "");
}

TEST_F(StartupTest, UnreachablePortalShowsTheOfflinePageThatRetriesTheStartAddress) {
    ASSERT_TRUE(serve_report_page(portal, "/app/skyfold", kReportGlobals));
    ASSERT_TRUE(portal.down());
    bed::Program program({}, english());
    bed::X11 x;
    ASSERT_TRUE(x.wait_for_window_by_title("Skyfold", 30s)) << program.stderr_text();
    // The first load fails at once; the offline page's first retry, 10 s later, fails too and
    // shows the page afresh with a new timer. Only then does the portal come back.
    std::this_thread::sleep_for(12s);
    EXPECT_TRUE(reports(portal).empty());
    ASSERT_TRUE(portal.up());
    // The next retry reaches the start address without a click, its query (with "&") intact.
    const auto report = wait_report_with(portal, "panel", 15s);
    ASSERT_TRUE(report) << program.stderr_text();
    EXPECT_EQ((*report)["path"], "/app/skyfold");
    EXPECT_EQ((*report)["search"], "?standalone=1&sv=1.0.0.2");
    EXPECT_EQ((*report)["panel"], kPanelAddress);
    EXPECT_TRUE(program.running());
}

TEST_F(StartupTest, NoDisplayStopsWithCode101) {
    auto env = english();
    env.push_back({"DISPLAY", std::nullopt});
    env.push_back({"WAYLAND_DISPLAY", std::nullopt});
    bed::Program program({}, env);
    EXPECT_EQ(program.wait_exit(30s), 101);
    EXPECT_NE(program.stderr_text().find("error while running talvo desktop shell"),
              std::string::npos)
        << program.stderr_text();
}

}  // namespace

BED_TEST_MAIN()
