// The signed-out-elsewhere watch in the real binary: a sign-out made by another process clears
// the main window's browsing data and sends it back to the start address within 1.5 s; a
// sign-out of this process's own forget command does the same; the watch ends with the window.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bed/main.hpp"
#include "bed/paths.hpp"
#include "bed/wait.hpp"
#include "bed/x11.hpp"
#include "e2e.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/vault.hpp"
#include "signin_fixture.hpp"

namespace {

using namespace e2e;
namespace ss = shared_signin;

const char kWatchLine[] =
    "[talvo-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in "
    "wall";
// Each load reports the cookie it found, then makes sure the portal's cookie is set.
const char kCookiePage[] =
    "(async () => {\n"
    "  const atLoad = document.cookie;\n"
    "  if (!atLoad.includes('portal_session=')) await fetch('/set-cookie');\n"
    // The network process stores the cookie; the document may see it a moment later.
    "  for (let i = 0; i < 100 && !document.cookie.includes('portal_session='); i++)\n"
    "    await new Promise((done) => setTimeout(done, 20));\n"
    "  report({path: location.pathname + location.search, at_load: atLoad,"
    " now: document.cookie});\n"
    "})();";

class SigninWatchTest : public SharedSigninTest {
  protected:
    void SetUp() override {
        SharedSigninTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(serve_report_page(portal, "/app/skyfold", kCookiePage));
        serve_cookie_setter();
    }

    std::vector<bed::EnvChange> environment(std::vector<bed::EnvChange> env = {}) {
        env.push_back({"TALVO_SIGNIN_DIR", dir.string()});
        env.push_back({"LANG", "en_US.UTF-8"});
        env.push_back({"LC_ALL", std::nullopt});
        return env;
    }
    // Another program of the family signs out everywhere.
    void sign_out_elsewhere() {
        bed::Program other({"--talvo-signout"}, environment());
        ASSERT_EQ(other.wait_exit(15s), 0) << other.stderr_text();
    }
    std::vector<json> loads() {
        std::vector<json> found;
        for (auto& report : reports(portal)) {
            if (report.is_object() && report.contains("at_load")) {
                found.push_back(std::move(report));
            }
        }
        return found;
    }
    bool wait_loads(std::size_t count, std::chrono::milliseconds timeout) {
        return bed::wait_until([&] { return loads().size() >= count; }, timeout, 50ms);
    }
    static std::size_t count_lines(bed::Program& program, const std::string& text) {
        std::size_t count = 0;
        for (const auto& line : program.stderr_lines()) {
            count += line == text ? 1 : 0;
        }
        return count;
    }
};

TEST_F(SigninWatchTest, SignOutElsewhereClearsCookiesAndShowsTheStartAddressOnce) {
    bed::Program program({}, environment());
    ASSERT_TRUE(wait_loads(1, 30s)) << program.stderr_text();
    ASSERT_EQ(loads()[0]["now"], "portal_session=s1");

    sign_out_elsewhere();
    // The watcher checks every 1.5 s; the bound leaves room for a loaded machine, and still
    // tells a periodic check from none (nothing else makes the program look at the marker here).
    ASSERT_TRUE(program.wait_for_stderr_line(kWatchLine, 4s)) << program.stderr_text();

    ASSERT_TRUE(wait_loads(2, 15s)) << program.stderr_text();
    const auto second = loads()[1];
    EXPECT_EQ(second["path"], "/app/skyfold?standalone=1&sv=1.0.0.2");
    EXPECT_EQ(second["at_load"], "");
    const auto pages = portal.requests("/app/skyfold");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_FALSE(pages[1]["headers"].contains("cookie")) << pages[1].dump();

    // The same marker again, a smaller one, or none at all: nothing more happens.
    std::this_thread::sleep_for(1600ms);
    std::ofstream(dir / ss::MARKER_FILE_NAME) << "5\n";
    std::this_thread::sleep_for(1600ms);
    std::filesystem::remove(dir / ss::MARKER_FILE_NAME);
    std::this_thread::sleep_for(1600ms);
    EXPECT_EQ(count_lines(program, kWatchLine), 1u);
    EXPECT_EQ(loads().size(), 2u);
}

TEST_F(SigninWatchTest, SignOutMadeBeforeTheStartIsNotTakenForOneElsewhere) {
    sign_out_elsewhere();
    bed::Program program({}, environment());
    ASSERT_TRUE(wait_loads(1, 30s)) << program.stderr_text();
    EXPECT_FALSE(program.wait_for_stderr_line(kWatchLine, 3500ms));
}

TEST_F(SigninWatchTest, ForgetInThisProcessIsFollowedByTheWatchAndTheStartAddress) {
    // Served once: the navigation back to the start address finds the portal's 404.
    ASSERT_TRUE(portal.script(
        {{"path", "/app/start"},
         {"method", "GET"},
         {"times", 1},
         {"body", report_page("window.__DESK__.core.invoke('talvo_signin_forget', {})"
                              ".then(v => report({forget: v}), e => report({forget: String(e)}))")},
         {"headers", {{"content-type", "text/html; charset=utf-8"}}}}));
    bed::Program program({"https://app.talvo.ir/app/start?from=test"}, environment());
    const auto forget = wait_report_with(portal, "forget", 30s);
    ASSERT_TRUE(forget) << program.stderr_text();
    EXPECT_EQ((*forget)["forget"], false);
    ASSERT_TRUE(program.wait_for_stderr_line(kWatchLine, 3s)) << program.stderr_text();
    const auto again = portal.wait_for_request(
        "/app/start", 10s, [&](const json&) { return portal.requests("/app/start").size() >= 2; });
    ASSERT_TRUE(again);
    const auto starts = portal.requests("/app/start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1]["query"], "from=test");
    EXPECT_TRUE(program.wait_for_stderr_line("[talvo-signin] forget: no record", 1s));
}

TEST_F(SigninWatchTest, SwitchOffInstallsNoWatch) {
    bed::Program program({}, environment({{"TALVO_SHARED_SIGNIN", "0"}}));
    ASSERT_TRUE(wait_loads(1, 30s)) << program.stderr_text();
    sign_out_elsewhere();
    EXPECT_FALSE(program.wait_for_stderr_line(kWatchLine, 3500ms));
    EXPECT_EQ(loads().size(), 1u);
}

TEST_F(SigninWatchTest, TheProgramEndsPromptlyWhenTheMainWindowCloses) {
    bed::Program program({}, environment());
    ASSERT_TRUE(wait_loads(1, 30s)) << program.stderr_text();
    bed::X11 x;
    ASSERT_TRUE(x.ok());
    const auto window = x.wait_for_window_by_title("Skyfold", 10s);
    ASSERT_TRUE(window);
    // Let the watcher be between two checks, then close the window as a user would.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(x.close(*window));
    EXPECT_EQ(program.wait_exit(5s), 0) << program.stderr_text();
}

}  // namespace

BED_TEST_MAIN()
