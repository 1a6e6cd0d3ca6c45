// The five sign-in commands called from pages in the real binary: results, failure words, log
// lines, the keyring afterwards and what reached the portal.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "bed/main.hpp"
#include "bed/paths.hpp"
#include "bed/wait.hpp"
#include "e2e.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/vault.hpp"
#include "signin_fixture.hpp"

namespace {

using namespace e2e;
namespace ss = shared_signin;

const std::string kStoredToken = "stored-refresh-token-0001";
// The runner page is served once, so that a later navigation back to it runs nothing again.
const std::string kRunnerAddress = "https://app.talvo.ir/app/run";
// Turns each outcome into a value, {ok: result} or {err: text}, so a refused command does not stop
// the calls after it. The C++ helpers ok() and err() build the same shapes for comparison.
const char kCall[] =
    "async function call(name, args) {\n"
    "  try { return {ok: await window.__DESK__.core.invoke(name, args)}; }\n"
    "  catch (e) { return {err: String(e)}; }\n"
    "}\n";

// Lets a page do the calling: a test scripts the portal, serves a runner page, starts the program
// on that page's address and reads back the reported results. What the commands did is then
// checked in the keyring, the portal's request list and the log on stderr.
class SigninCommandsTest : public SharedSigninTest {
  protected:
    void SetUp() override {
        SharedSigninTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so this one has to
        // check for it before going on.
        if (HasFatalFailure()) {
            return;
        }
        // The panel's own address, where forget-here sends the window.
        ASSERT_TRUE(serve_report_page(
            portal, "/app/skyfold",
            "report({landed: location.pathname + location.search, cookie: document.cookie})"));
        // Needed by every runner page, whose script begins by fetching /set-cookie.
        serve_cookie_setter();
    }
    void store_record() { SharedSigninTest::store_record(kStoredToken); }
    // A page at `path` (served once) that sets a portal cookie, runs the calls in `steps` (a
    // script expression: an array of [key, command, args]) one after another and reports
    // {results: {key: {ok} | {err}}} under `report_key`, then makes the call `last` (if any),
    // whose answer the page may not live to see.
    void serve_runner(const std::string& path, const std::string& steps,
                      const std::string& report_key = "results", const std::string& last = "") {
        // Each call is awaited before the next, so a step sees the effects of the ones before it.
        // The report is awaited before `last`, since that call may navigate away and the results
        // would be lost with the page. For example, the step ['state', 'talvo_signin_state', {}]
        // is reported as {results: {state: {ok: {signed_in: true}}}} when a record is stored.
        const std::string script = std::string(kCall) +
                                   "(async () => {\n"
                                   "  await fetch('/set-cookie');\n"
                                   "  const results = {};\n"
                                   "  for (const [key, name, args] of " +
                                   steps +
                                   ") results[key] = await call(name, args);\n"
                                   "  await report({" +
                                   report_key + ": results});\n" +
                                   (last.empty() ? "" : "  await call('" + last + "', {});\n") +
                                   "})();";
        ASSERT_TRUE(portal.script({{"path", path},
                                   {"method", "GET"},
                                   {"times", 1},
                                   {"body", report_page(script)},
                                   {"headers", {{"content-type", "text/html; charset=utf-8"}}}}));
    }
    // The pages must be served before this is called, because the program opens the runner's
    // address as soon as it is up.
    std::unique_ptr<bed::Program> start(std::vector<bed::EnvChange> env = {}) {
        env.push_back({"TALVO_SIGNIN_DIR", dir.string()});
        env.push_back({"LANG", "en_US.UTF-8"});
        // LC_ALL takes precedence over LANG, so a value inherited from the test's environment
        // would undo the language set above.
        env.push_back({"LC_ALL", std::nullopt});
        auto program =
            std::make_unique<bed::Program>(std::vector<std::string>{kRunnerAddress}, env);
        EXPECT_TRUE(program->started()) << program->start_error();
        return program;
    }
    // Waits up to 40 seconds for a report that has `key` and returns the part under it. If none
    // comes, the test fails with the program's stderr as the message.
    json results(bed::Program& program, const std::string& key = "results") {
        const auto report = wait_report_with(portal, key, 40s);
        EXPECT_TRUE(report) << program.stderr_text();
        return report ? (*report)[key] : json();
    }
    // The sign-in log lines after the start-up decision's one.
    static std::vector<std::string> command_log(bed::Program& program) {
        std::vector<std::string> lines;
        for (const auto& line : program.stderr_lines()) {
            // A result of 0 from rfind with position 0 means that the line starts with the prefix.
            // Dropping the start-up line lets tests compare the remaining lines without caring how
            // the start-up decision went.
            const bool signin = line.rfind("[talvo-signin] ", 0) == 0;
            const bool decision = line.rfind("[talvo-signin] start:", 0) == 0;
            if (signin && !decision) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

json ok(json value) {
    return {{"ok", std::move(value)}};
}
json err(const std::string& text) {
    return {{"err", text}};
}

// forget answers whether there was a record to remove: true the first time, false the second. Only
// the first has a token to revoke, so two calls make one logout request.
TEST_F(SigninCommandsTest, StateThenForgetThenStateFollowTheKeyring) {
    store_record();
    serve_runner("/app/run",
                 "[['before', 'talvo_signin_state', {}], ['forget', 'talvo_signin_forget', {}],"
                 " ['after', 'talvo_signin_state', {}], ['again', 'talvo_signin_forget', {}]]");
    auto program = start();
    const auto r = results(*program);
    EXPECT_EQ(r["before"], ok({{"signed_in", true}}));
    EXPECT_EQ(r["forget"], ok(true));
    EXPECT_EQ(r["after"], ok({{"signed_in", false}}));
    EXPECT_EQ(r["again"], ok(false));
    EXPECT_FALSE(stored());
    const auto logout = portal.requests("/api/auth/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0]["body"], R"({"everywhere":true,"refreshToken":")" + kStoredToken + "\"}");
    const auto log = command_log(*program);
    // Guards the two index accesses below; lines after the second are allowed.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "[talvo-signin] forget: record removed");
    EXPECT_EQ(log[1], "[talvo-signin] forget: no record");
}

// Follows the exchange from end to end: the access token goes out as a bearer header, the ticket
// that comes back is redeemed at client-session, and the user id and refresh token from that
// answer become the record. Here access-xyz leads to minted-ticket-0123456789, and that to user-9
// with new-refresh-token-0003.
TEST_F(SigninCommandsTest, MintHandsTheAccessTokenOverAndWritesTheRedeemedRecord) {
    script_post("/api/sso/ticket", 200, R"({"ticket":"minted-ticket-0123456789"})");
    script_post("/api/sso/client-session", 200,
                R"({"user":{"id":"user-9"},"token":"t","refreshToken":"new-refresh-token-0003"})");
    // C++ turns the doubled backslash into a single one, so the script sees \t and the blank token
    // is a space, a tab and a space. It is refused as bad-token although it is not empty.
    serve_runner("/app/run",
                 "[['blank', 'talvo_signin_mint', {access: ' \\t '}],"
                 " ['missing', 'talvo_signin_mint', {}],"
                 " ['good', 'talvo_signin_mint', {access: 'access-xyz'}],"
                 " ['state', 'talvo_signin_state', {}]]");
    auto program = start();
    const auto r = results(*program);
    EXPECT_EQ(r["blank"], err("bad-token"));
    ASSERT_TRUE(r["missing"].contains("err")) << r.dump();
    // Only the beginning of the message is compared, so the wording after it is free to change.
    EXPECT_EQ(r["missing"]["err"].get<std::string>().rfind("invalid args 'access'", 0), 0u)
        << r.dump();
    EXPECT_EQ(r["good"], ok(true));
    EXPECT_EQ(r["state"], ok({{"signed_in", true}}));

    const auto ticket = portal.requests("/api/sso/ticket");
    ASSERT_EQ(ticket.size(), 1u);  // the blank token sent nothing
    EXPECT_EQ(ticket[0]["headers"]["authorization"], "Bearer access-xyz");
    const auto session = portal.requests("/api/sso/client-session");
    ASSERT_EQ(session.size(), 1u);
    EXPECT_EQ(session[0]["body"], R"({"ticket":"minted-ticket-0123456789"})");
    const auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id, "user-9");
    EXPECT_EQ(record->refresh_token, "new-refresh-token-0003");
    // Three mint calls leave two lines: the one without its argument logs nothing, and neither
    // does the state query.
    const std::vector<std::string> expected = {"[talvo-signin] mint: bad-token",
                                               "[talvo-signin] mint: shared record written"};
    EXPECT_EQ(command_log(*program), expected);
}

// share already has a ticket from the page, so it goes straight to client-session. The 401 is
// there for mint, the one call here that asks for a ticket.
TEST_F(SigninCommandsTest, ShareRedeemsThePagesTicketAndARefusedMintKeepsTheRecord) {
    script_post("/api/sso/ticket", 401, "{}");
    script_post("/api/sso/client-session", 200,
                R"({"user":{"id":"user-5"},"token":"t","refreshToken":"shared-refresh-token-04"})");
    serve_runner("/app/run",
                 "[['share', 'talvo_signin_share', {ticket: 'page-ticket-0123456789'}],"
                 " ['blank', 'talvo_signin_share', {ticket: ''}],"
                 " ['mint', 'talvo_signin_mint', {access: 'access-xyz'}]]");
    auto program = start();
    const auto r = results(*program);
    EXPECT_EQ(r["share"], ok(true));
    EXPECT_EQ(r["blank"], err("bad-ticket"));
    EXPECT_EQ(r["mint"], err("refused"));
    const auto session = portal.requests("/api/sso/client-session");
    // One redemption only: the blank ticket is turned down before anything is sent, and mint gets
    // no ticket to redeem.
    ASSERT_EQ(session.size(), 1u);
    EXPECT_EQ(session[0]["body"], R"({"ticket":"page-ticket-0123456789"})");
    // Still the record that share wrote. A refused mint leaves it alone, whereas a refusal in the
    // start-up exchange deletes the stored record.
    const auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id, "user-5");
    EXPECT_EQ(record->refresh_token, "shared-refresh-token-04");
    // The share command appears in the log under the word adopt.
    const std::vector<std::string> expected = {"[talvo-signin] adopt: shared record written",
                                               "[talvo-signin] adopt: bad-ticket",
                                               "[talvo-signin] mint: refused"};
    EXPECT_EQ(command_log(*program), expected);
}

TEST_F(SigninCommandsTest, ForgetHereSignsOutClearsCookiesAndGoesToThePanelSilently) {
    store_record();
    // No steps, so the page only sets the cookie, reports an empty result and makes the last call.
    serve_runner("/app/run", "[]", "results", "talvo_signin_forget_here");
    auto program = start();
    // The window leaves the calling page: the landing on the panel is what the test sees.
    const auto landed = wait_report_with(portal, "landed", 20s);
    ASSERT_TRUE(landed) << program->stderr_text();
    EXPECT_EQ((*landed)["landed"], "/app/skyfold?standalone=1&sv=1.0.0.2");
    // The runner page had set portal_session, which scripts can read because it is not HttpOnly.
    // An empty string therefore shows that the cookie was cleared before the panel loaded.
    EXPECT_EQ((*landed)["cookie"], "");
    EXPECT_FALSE(stored());
    EXPECT_GT(ss::read_signed_out_at(dir), 0);
    // The watch took this sign-out in: it stays silent over more than two of its checks.
    EXPECT_FALSE(program->wait_for_stderr_line("signed out elsewhere", 3500ms));
    const std::vector<std::string> expected = {
        "[talvo-signin] forget: record removed",
        "[talvo-signin] forget: this app clears its cookies now"};
    // Compared after the 3.5-second wait above, so a line logged late would be caught as well.
    EXPECT_EQ(command_log(*program), expected);
}

// The second window shows a page from the same portal origin, so the origin alone does not give
// access to these commands. Each of the four calls is answered with the error "no".
TEST_F(SigninCommandsTest, AWindowThatIsNotTheMainPanelWindowGetsNo) {
    store_record();
    serve_runner("/app/battle",
                 "[['state', 'talvo_signin_state', {}],"
                 " ['mint', 'talvo_signin_mint', {access: 'access-xyz'}],"
                 " ['share', 'talvo_signin_share', {ticket: 'page-ticket-0123456789'}],"
                 " ['here', 'talvo_signin_forget_here', {}]]",
                 "battle");
    // The main window's page only opens the other window. That one reports under its own key,
    // battle, so the two reports cannot be mixed up.
    serve_runner("/app/run",
                 "[['open', 'talvo_open_window', {url: 'https://app.talvo.ir/app/battle',"
                 " label: 'talvo-battle-1'}]]");
    auto program = start();
    EXPECT_EQ(results(*program)["open"], ok(nullptr));
    const auto r = results(*program, "battle");
    for (const char* key : {"state", "mint", "share", "here"}) {
        EXPECT_EQ(r[key], err("no")) << key;
    }
    // The untouched token covers both directions: forget_here did not remove the record, and
    // neither mint nor share replaced it.
    EXPECT_EQ(stored()->refresh_token, kStoredToken);
    EXPECT_TRUE(portal.requests("/api/sso/ticket").empty());
    // Refused calls leave no log line at all.
    EXPECT_TRUE(command_log(*program).empty());
}

TEST_F(SigninCommandsTest, SwitchOffAnswersFalseAndForgetHereStillCleansUp) {
    store_record();
    serve_runner("/app/run",
                 "[['state', 'talvo_signin_state', {}],"
                 " ['mint', 'talvo_signin_mint', {access: 'access-xyz'}],"
                 " ['share', 'talvo_signin_share', {ticket: 'page-ticket-0123456789'}],"
                 " ['forget', 'talvo_signin_forget', {}]]",
                 "results", "talvo_signin_forget_here");
    auto program = start({{"TALVO_SHARED_SIGNIN", "0"}});
    const auto r = results(*program);
    // The record is in the keyring, yet the answer is signed out: with the switch off, pages are
    // not told about it.
    EXPECT_EQ(r["state"], ok({{"signed_in", false}}));
    // These answer a plain false and not an error, even though mint and share were given
    // usable-looking arguments.
    for (const char* key : {"mint", "share", "forget"}) {
        EXPECT_EQ(r[key], ok(false)) << key;
    }
    const auto landed = wait_report_with(portal, "landed", 20s);
    ASSERT_TRUE(landed) << program->stderr_text();
    EXPECT_EQ((*landed)["cookie"], "");
    // With the switch off, forget_here cleans up this app alone: the shared record stays, the
    // marker stays at 0 and no logout is sent, while the cookie is gone and the window lands on
    // the panel.
    EXPECT_EQ(stored()->refresh_token, kStoredToken);
    EXPECT_EQ(ss::read_signed_out_at(dir), 0);
    EXPECT_TRUE(portal.requests("/api/auth/logout").empty());
    // Just the cookie line. With the switch on, a line about the removed record comes before it.
    const std::vector<std::string> expected = {
        "[talvo-signin] forget: this app clears its cookies now"};
    EXPECT_EQ(command_log(*program), expected);
}

}  // namespace

BED_TEST_MAIN()
