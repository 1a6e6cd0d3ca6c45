// The main window's offline page and the frames of the panel through the real binary: what
// shows the offline page, what the page is to the portal's scripts, and what child frames get.

#include <gtest/gtest.h>

#include "bed/main.hpp"
#include "bed/wait.hpp"
#include "e2e.hpp"

namespace {

using namespace e2e;

const std::string kPanelPath = "/app/skyfold";

// The report's "panel" key marks the panel's own page.
const std::string kReportPanel = "report({panel: window.__TL_PANEL_URL, href: location.href})";

class OfflinePageTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(portal.reset()); }

    void start() {
        program.emplace(std::vector<std::string>{},
                        std::vector<bed::EnvChange>{{"LANG", "en_US.UTF-8"}});
        ASSERT_TRUE(program->started()) << program->start_error();
    }

    // Milliseconds between the first request for `first` and the first later one for `second`.
    std::optional<std::int64_t> gap_ms(const std::string& first, const std::string& second) {
        const auto earlier = portal.requests(first);
        if (earlier.empty()) {
            return std::nullopt;
        }
        const std::int64_t from = earlier.front()["time_ms"];
        for (const auto& request : portal.requests(second)) {
            const std::int64_t at = request["time_ms"];
            if (at > from) {
                return at - from;
            }
        }
        return std::nullopt;
    }

    bed::Portal portal;
    std::optional<bed::Program> program;
};

TEST_F(OfflinePageTest, AnHttpErrorAnswerForThePanelShowsTheOfflinePageUntilTheRetryReachesIt) {
    // The error answer's own page would report if it were ever shown.
    ASSERT_TRUE(portal.script({{"path", kPanelPath},
                               {"method", "GET"},
                               {"status", 503},
                               {"body", report_page("report({errorPageRan: true})")}}));
    start();
    ASSERT_TRUE(portal.wait_for_request(kPanelPath, 30s)) << program->stderr_text();
    ASSERT_TRUE(serve_report_page(portal, kPanelPath, kReportPanel));

    const auto report = wait_report_with(portal, "panel", 15s);
    ASSERT_TRUE(report) << program->stderr_text();
    EXPECT_EQ((*report)["href"], "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2");
    EXPECT_FALSE(wait_report_with(portal, "errorPageRan", 0s));
    // Reached by the page's 10-second retry, not at once.
    const auto gap = gap_ms(kPanelPath, kPanelPath);
    ASSERT_TRUE(gap);
    EXPECT_GE(*gap, 9500);
}

TEST_F(OfflinePageTest, AFailedLauncherRootNavigationWaitsForTheRetry) {
    // The panel sends the window to the portal's root once; the root answers with an error. The
    // offline page that stands in for it is no launcher page, so nothing bounces it back.
    ASSERT_TRUE(serve_report_page(portal, kPanelPath, R"JS(
        if (sessionStorage.getItem("left") === null) {
            sessionStorage.setItem("left", "1");
            location.href = "/";
        } else {
            report({panel: window.__TL_PANEL_URL, href: location.href});
        }
    )JS"));
    ASSERT_TRUE(portal.script({{"path", "/"}, {"status", 503}, {"body", "unavailable"}}));
    start();
    ASSERT_TRUE(portal.wait_for_request("/", 30s)) << program->stderr_text();

    const auto report = wait_report_with(portal, "panel", 15s);
    ASSERT_TRUE(report) << program->stderr_text();
    const auto gap = gap_ms("/", kPanelPath);
    ASSERT_TRUE(gap);
    EXPECT_GE(*gap, 9500);
    EXPECT_EQ(portal.requests("/").size(), 1u);
}

TEST_F(OfflinePageTest, ChildFramesGetScopeTargetOnlyAndNoPageInterface) {
    const std::string globals =
        "report({frame: FRAME, scope: typeof window.__tlScopeTarget,"
        " desk: typeof window.__DESK__, desktop: typeof window.__TALVO_DESKTOP__,"
        " panel: typeof window.__TL_PANEL_URL, lang: typeof window.__TL_BOOT_LANG})";
    auto frame_page = [&](const std::string& name) {
        return "var FRAME = '" + name + "';\n" + globals;
    };
    ASSERT_TRUE(serve_report_page(portal, kPanelPath,
                                  frame_page("top") +
                                      ";\n"
                                      "for (const src of ['/app/skyfold/frame', "
                                      "'https://other.test/frame']) {\n"
                                      "  const frame = document.createElement('iframe');\n"
                                      "  frame.src = src;\n"
                                      "  document.body.appendChild(frame);\n"
                                      "}"));
    ASSERT_TRUE(serve_report_page(portal, "/app/skyfold/frame", frame_page("same-origin")));
    ASSERT_TRUE(serve_report_page(portal, "/frame", frame_page("cross-origin")));
    start();

    std::map<std::string, json> seen;
    bed::wait_until(
        [&] {
            for (const auto& r : reports(portal)) {
                if (r.is_object() && r.contains("frame")) {
                    seen[r["frame"]] = r;
                }
            }
            return seen.size() == 3;
        },
        30s);
    ASSERT_EQ(seen.size(), 3u) << program->stderr_text();
    const json top = {{"frame", "top"},       {"scope", "function"}, {"desk", "object"},
                      {"desktop", "boolean"}, {"panel", "string"},   {"lang", "string"}};
    EXPECT_EQ(seen["top"], top);
    for (const std::string frame : {"same-origin", "cross-origin"}) {
        const json child = {{"frame", frame},       {"scope", "function"},
                            {"desk", "undefined"},  {"desktop", "undefined"},
                            {"panel", "undefined"}, {"lang", "undefined"}};
        EXPECT_EQ(seen[frame], child);
    }
}

}  // namespace

BED_TEST_MAIN()
