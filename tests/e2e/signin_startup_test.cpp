// The start-up sign-in decision through the real binary: a stored shared record becomes a
// browser session by ticket hand-off in the main window; every failure falls back to the
// panel's own sign-in with one log line that says why.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bed/main.hpp"
#include "bed/paths.hpp"
#include "bed/wait.hpp"
#include "e2e.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/net.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/vault.hpp"
#include "signin_fixture.hpp"

namespace {

using namespace e2e;
namespace ss = shared_signin;

const std::string kPanelAddress = "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2";
const std::string kStoredToken = "stored-refresh-token-0001";
const std::string kRotatedToken = "rotated-refresh-token-0002";
const std::string kTicket = "handoff-ticket-0123456789";
const std::string kReportGlobals =
    "report({panel: window.__TL_PANEL_URL, path: location.pathname, search: location.search,"
    " cookie: document.cookie})";

class SigninStartupTest : public SharedSigninTest {
  protected:
    void SetUp() override {
        SharedSigninTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(serve_report_page(portal, "/app/skyfold", kReportGlobals));
    }
    void store_record() { SharedSigninTest::store_record(kStoredToken); }
    void refresh_rotates() {
        script_post("/api/auth/refresh", 200,
                    json{{"token", "access-1"}, {"refreshToken", kRotatedToken}}.dump());
    }
    std::unique_ptr<bed::Program> start(std::vector<bed::EnvChange> env = {}) {
        env.push_back({"TALVO_SIGNIN_DIR", dir.string()});
        env.push_back({"LANG", "en_US.UTF-8"});
        env.push_back({"LC_ALL", std::nullopt});
        auto program = std::make_unique<bed::Program>(std::vector<std::string>{}, env);
        EXPECT_TRUE(program->started()) << program->start_error();
        return program;
    }
    // Requests made by the web view: not the sign-in client's, not the test page's reports.
    std::vector<json> page_requests() {
        std::vector<json> found;
        for (auto& request : portal.requests()) {
            const auto agent = request["headers"].value("user-agent", "");
            if (agent != ss::SIGNIN_USER_AGENT && request["path"] != "/__report") {
                found.push_back(std::move(request));
            }
        }
        return found;
    }
};

TEST_F(SigninStartupTest, StoredRecordIsHandedOverByTicketAndTheBootVariablesKeepTheStart) {
    store_record();
    refresh_rotates();
    script_post("/api/sso/ticket", 200, json{{"ticket", kTicket}}.dump());
    // The portal redeems the ticket into a browser session and sends the window on to `next`.
    ASSERT_TRUE(portal.script({{"path", "/api/sso/session"},
                               {"method", "GET"},
                               {"status", 302},
                               {"headers",
                                {{"location", "/app/skyfold?standalone=1&sv=1.0.0.2"},
                                 {"set-cookie", "portal_session=s1; Path=/; Secure"}}}}));

    auto program = start();
    const auto report = wait_report_with(portal, "panel", 30s);
    ASSERT_TRUE(report) << program->stderr_text();

    const auto requests = page_requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0]["path"], "/api/sso/session");
    EXPECT_EQ(requests[0]["query"],
              "ticket=" + kTicket + "&next=%2Fapp%2Fskyfold%3Fstandalone%3D1%26sv%3D1.0.0.2");
    EXPECT_EQ((*report)["panel"], kPanelAddress);
    EXPECT_EQ((*report)["path"], "/app/skyfold");
    EXPECT_EQ((*report)["cookie"], "portal_session=s1");
    // libcurl is opened for the exchanges.
    EXPECT_TRUE(has_loaded(program->pid(), "libcurl.so"));
    EXPECT_TRUE(program->wait_for_stderr_line(
        "[talvo-signin] start: shared session \u2192 ticket hand-off", 1s));

    const auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id, "user-7");
    EXPECT_EQ(record->refresh_token, kRotatedToken);
    const auto ticket = portal.requests("/api/sso/ticket");
    ASSERT_EQ(ticket.size(), 1u);
    EXPECT_EQ(ticket[0]["headers"]["authorization"], "Bearer access-1");
}

TEST_F(SigninStartupTest, NoRecordOpensTheStartAddressWithItsReason) {
    auto program = start();
    const auto report = wait_report_with(portal, "panel", 30s);
    ASSERT_TRUE(report) << program->stderr_text();
    EXPECT_EQ((*report)["panel"], kPanelAddress);
    EXPECT_TRUE(program->wait_for_stderr_line("[talvo-signin] start: own sign-in (no-record)", 1s));
    // With nothing to exchange and no tray icon, neither libcurl with its TLS stacks nor the
    // indicator library with its menu stack is ever loaded.
    EXPECT_FALSE(has_loaded(program->pid(), "libcurl.so"));
    EXPECT_FALSE(has_loaded(program->pid(), "libayatana-appindicator3.so"));
    const auto requests = page_requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0]["path"], "/app/skyfold");
}

TEST_F(SigninStartupTest, SwitchOffOnlyLogsOff) {
    store_record();
    auto program = start({{"TALVO_SHARED_SIGNIN", "0"}});
    ASSERT_TRUE(wait_report_with(portal, "panel", 30s)) << program->stderr_text();
    EXPECT_TRUE(program->wait_for_stderr_line("[talvo-signin] start: off", 1s));
    EXPECT_TRUE(portal.requests("/api/auth/refresh").empty());
    EXPECT_EQ(stored()->refresh_token, kStoredToken);
}

TEST_F(SigninStartupTest, RefusedRefreshDeletesTheRecord) {
    store_record();
    script_post("/api/auth/refresh", 401, "{}");
    auto program = start();
    ASSERT_TRUE(wait_report_with(portal, "panel", 30s)) << program->stderr_text();
    EXPECT_TRUE(program->wait_for_stderr_line("[talvo-signin] start: own sign-in (refused)", 1s));
    EXPECT_FALSE(stored());
    EXPECT_EQ(page_requests()[0]["path"], "/app/skyfold");
}

TEST_F(SigninStartupTest, RefusedTicketAfterAGoodRefreshDeletesTheRotatedRecord) {
    store_record();
    refresh_rotates();
    script_post("/api/sso/ticket", 401, "{}");
    auto program = start();
    ASSERT_TRUE(wait_report_with(portal, "panel", 30s)) << program->stderr_text();
    EXPECT_TRUE(program->wait_for_stderr_line("[talvo-signin] start: own sign-in (refused)", 1s));
    EXPECT_EQ(portal.requests("/api/auth/refresh").size(), 1u);
    EXPECT_FALSE(stored());
}

TEST_F(SigninStartupTest, UnreachablePortalIsOfflineAndKeepsTheRecord) {
    store_record();
    ASSERT_TRUE(portal.down());
    auto program = start();
    const auto line = program->wait_for_stderr_line("[talvo-signin] start: own sign-in", 30s);
    ASSERT_TRUE(portal.up());
    ASSERT_TRUE(line) << program->stderr_text();
    EXPECT_EQ(*line, "[talvo-signin] start: own sign-in (offline)");
    EXPECT_EQ(stored()->refresh_token, kStoredToken);
}

// The method calls that reach the credential store on the bed's session bus, as "member" texts,
// seen by dbus-monitor from the moment `ready` returns true.
class StoreCallMonitor {
  public:
    StoreCallMonitor()
        : monitor_(bed::ProgramOptions{
              "dbus-monitor",
              {"--session", "--profile",
               "type='method_call',interface='org.freedesktop.Secret.Service'",
               "type='method_call',interface='org.freedesktop.Secret.Collection'",
               "type='method_call',interface='org.freedesktop.Secret.Item'"},
              {},
              "",
              bed::Echo::no}) {}

    // dbus-monitor reports losing its name once it has become a monitor.
    bool ready() { return monitor_.wait_for_stdout_line("NameLost", 10s).has_value(); }
    bool saw(std::string_view member, std::chrono::milliseconds timeout) {
        std::string line = "\t";
        line += member;
        return monitor_.wait_for_stdout_line(line, timeout).has_value();
    }
    std::vector<std::string> calls() const {
        std::vector<std::string> members;
        for (const auto& line : monitor_.stdout_lines()) {
            if (line.rfind("mc\t", 0) == 0) {
                members.push_back(line.substr(line.rfind('\t') + 1));
            }
        }
        return members;
    }

  private:
    bed::Program monitor_;
};

TEST_F(SigninStartupTest, LockHeldElsewhereIsBusyLeavesTheStoreUntouchedAndTheWindowStillOpens) {
    store_record();
    refresh_rotates();
    auto held = ss::acquire_device_lock(dir, 1s);
    ASSERT_TRUE(held);
    StoreCallMonitor store_calls;
    ASSERT_TRUE(store_calls.ready());

    auto program = start();
    const auto line = program->wait_for_stderr_line("[talvo-signin] start:", 30s);
    ASSERT_TRUE(line) << program->stderr_text();
    EXPECT_EQ(*line, "[talvo-signin] start: own sign-in (busy)");
    ASSERT_TRUE(wait_report_with(portal, "panel", 30s));
    EXPECT_TRUE(portal.requests("/api/auth/refresh").empty());

    // The start-up connects to the store ahead of the decision, and that is all: the record is
    // never searched for, unlocked or read while another program holds the lock, so no unlock
    // prompt can come up either.
    EXPECT_TRUE(store_calls.saw("OpenSession", 5s));
    EXPECT_EQ(store_calls.calls(), std::vector<std::string>{"OpenSession"});
    EXPECT_EQ(stored()->refresh_token, kStoredToken);
}

}  // namespace

BED_TEST_MAIN()
