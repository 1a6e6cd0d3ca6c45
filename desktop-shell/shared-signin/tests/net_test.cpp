// The portal exchanges and sign-out everywhere against the bed's HTTPS test portal.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "bed/portal.hpp"
#include "scratch/dir.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/net.hpp"
#include "shared_signin/vault.hpp"

namespace shared_signin {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string kTicketPath = "/api/sso/ticket";
const std::string kSessionPath = "/api/sso/client-session";
const std::string kRefreshPath = "/api/auth/refresh";
const std::string kLogoutPath = "/api/auth/logout";
// Holds no character that JSON escapes, which lets the tests splice it straight into the expected
// request bodies.
const std::string kToken = "stored.REFRESH-token_0123456789";

// Returns the call's result together with the time it took. The clock is read again only after the
// call has finished, and the steady clock keeps changes of the system time out of the measurement.
template <class F>
auto timed(F&& call) {
    const auto started = std::chrono::steady_clock::now();
    auto result = call();
    return std::make_pair(std::move(result), std::chrono::steady_clock::now() - started);
}

class Portal : public testing::Test {
  protected:
    // Tests compare exact request counts, so each one starts from a reset portal.
    void SetUp() override { portal_.reset(); }

    // Sets the portal's answer to a POST on one path. Keys in extra are merged last and win over
    // the basic ones, so a test can add "headers", "delay_ms" or "stall" without building the
    // whole entry.
    void script(const std::string& path, int status, const std::string& body,
                json extra = json::object()) {
        json entry = {{"path", path}, {"method", "POST"}, {"status", status}, {"body", body}};
        entry.update(extra);
        portal_.script(entry);
    }

    bed::Portal portal_;
    HttpClient client_ = signin_http_client();
};

// One row is applied to all three exchanges, so status and body must lead to the same kind of
// error whichever of them is called.
struct StatusCase {
    int status;
    std::string body;
    PortalErrorKind kind;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.status << " " << testing::PrintToString(c.body);
}

// Portal already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class StatusClass : public Portal, public testing::WithParamInterface<StatusCase> {};

// The same answer is scripted on the three paths before any call. Each exchange must fail with the
// row's kind, which shows that they classify replies alike.
TEST_P(StatusClass, GivesItsKind) {
    const auto& c = GetParam();
    script(kTicketPath, c.status, c.body);
    script(kSessionPath, c.status, c.body);
    script(kRefreshPath, c.status, c.body);
    auto ticket = mint_ticket(client_, "access");
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), c.kind);
    auto session = redeem_ticket(client_, "ticket-0123456789");
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), c.kind);
    auto refreshed = refresh_session(client_, kToken);
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error(), c.kind);
}

// A body that mint_ticket accepts with status 200. Paired with an error status in the table, it
// shows that the status decides before the body is considered.
const std::string kGoodTicket = R"({"ticket":"0123456789abcdef"})";

// 401 and 403 mean Refused, and the other statuses outside 2xx listed here mean Unavailable. With
// 200 or 204 the portal did answer, so a body that is empty, cut short or not a JSON object is a
// BadReply.
INSTANTIATE_TEST_SUITE_P(Table, StatusClass,
                         testing::Values(StatusCase{401, kGoodTicket, PortalErrorKind::Refused},
                                         StatusCase{403, "", PortalErrorKind::Refused},
                                         StatusCase{302, kGoodTicket, PortalErrorKind::Unavailable},
                                         StatusCase{404, kGoodTicket, PortalErrorKind::Unavailable},
                                         StatusCase{429, kGoodTicket, PortalErrorKind::Unavailable},
                                         StatusCase{500, kGoodTicket, PortalErrorKind::Unavailable},
                                         StatusCase{200, "<html><body>hi</body></html>",
                                                    PortalErrorKind::BadReply},
                                         StatusCase{200, "", PortalErrorKind::BadReply},
                                         StatusCase{204, "", PortalErrorKind::BadReply},
                                         StatusCase{200, "{\"ticket\":", PortalErrorKind::BadReply},
                                         StatusCase{200, "[]", PortalErrorKind::BadReply},
                                         StatusCase{200, "\"text\"", PortalErrorKind::BadReply}));

// A 307 asks the client to repeat the same POST at the new address, which would hand the bearer
// token on to it. The redirect must end as Unavailable, with no request seen at the target path.
TEST_F(Portal, RedirectIsNotFollowed) {
    script(kTicketPath, 307, "", {{"headers", {{"location", "https://app.talvo.ir/elsewhere"}}}});
    auto ticket = mint_ticket(client_, "access");
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), PortalErrorKind::Unavailable);
    EXPECT_TRUE(portal_.requests("/elsewhere").empty());
}

TEST_F(Portal, TicketRequestCarriesTheBearerAndTheFixedBody) {
    script(kTicketPath, 200, kGoodTicket);
    auto ticket = mint_ticket(client_, "access-TOKEN.1");
    ASSERT_TRUE(ticket);
    EXPECT_EQ(*ticket, "0123456789abcdef");
    const auto requests = portal_.requests(kTicketPath);
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["host"], "app.talvo.ir");
    // Compared as text, so spacing counts as well as content.
    EXPECT_EQ(request["body"], R"({"panel":"yelt-desktop"})");
    EXPECT_EQ(request["headers"]["authorization"], "Bearer access-TOKEN.1");
    EXPECT_EQ(request["headers"]["content-type"], "application/json");
    EXPECT_EQ(request["headers"]["user-agent"], "TalvoDesktop-Signin/0.1.0");
}

// Refresh and redeem carry their secret in the JSON body. The test also pins which reply fields
// end up in which result members.
TEST_F(Portal, OnlyTheTicketRequestCarriesAuthorization) {
    script(kRefreshPath, 200, R"({"token":"","refreshToken":"rotated"})");
    script(kSessionPath, 200, R"({"user":{"id":"u1"},"token":"t","refreshToken":"r"})");
    auto refreshed = refresh_session(client_, kToken);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->token, "");  // empty is accepted
    EXPECT_EQ(refreshed->refresh_token, "rotated");
    // The slash and plus must reach the body unchanged, without URL encoding or JSON escaping.
    auto session = redeem_ticket(client_, "ticket/+0123456789");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->user_id, "u1");
    EXPECT_EQ(session->token, "t");
    EXPECT_EQ(session->refresh_token, "r");

    const auto refresh = portal_.requests(kRefreshPath);
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0]["body"], R"({"refreshToken":")" + kToken + R"("})");
    EXPECT_FALSE(refresh[0]["headers"].contains("authorization"));
    const auto redeem = portal_.requests(kSessionPath);
    ASSERT_EQ(redeem.size(), 1u);
    EXPECT_EQ(redeem[0]["body"], R"({"ticket":"ticket/+0123456789"})");
    EXPECT_FALSE(redeem[0]["headers"].contains("authorization"));
}

// When accepted is false, the expected error is always BadReply, so a row needs no error kind of
// its own.
struct FieldCase {
    std::string path;
    std::string body;
    bool accepted;
};

void PrintTo(const FieldCase& c, std::ostream* out) {
    *out << c.path << " " << c.body;
}

class ReplyFields : public Portal, public testing::WithParamInterface<FieldCase> {};

// Picks the exchange by the row's path, with refresh as the remaining case. The three result types
// differ, so each branch reduces its result to a flag and an optional error that can be checked
// together below.
TEST_P(ReplyFields, AreCheckedByNameAndType) {
    const auto& c = GetParam();
    script(c.path, 200, c.body);
    bool accepted = false;
    std::optional<PortalErrorKind> error;
    if (c.path == kTicketPath) {
        auto r = mint_ticket(client_, "a");
        accepted = r.has_value();
        // A success leaves the error empty, so error() is read only when there is one.
        error = r ? std::nullopt : std::optional(r.error());
    } else if (c.path == kSessionPath) {
        auto r = redeem_ticket(client_, "t");
        accepted = r.has_value();
        error = r ? std::nullopt : std::optional(r.error());
    } else {
        auto r = refresh_session(client_, kToken);
        accepted = r.has_value();
        error = r ? std::nullopt : std::optional(r.error());
    }
    EXPECT_EQ(accepted, c.accepted) << c.body;
    if (!c.accepted) {
        EXPECT_EQ(error, PortalErrorKind::BadReply) << c.body;
    }
}

// The ticket needs at least 16 characters: "0123456789abcde" has 15 and fails, and one more letter
// passes. It must also be a string, so a number of 19 digits is refused. The user id has to be a
// non-empty string, whereas token and refreshToken must be present as strings but may be empty.
// Unknown extra fields do no harm.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyFields,
    testing::Values(
        FieldCase{kTicketPath, R"({"ticket":"0123456789abcde"})", false},
        FieldCase{kTicketPath, R"({"ticket":"0123456789abcdef"})", true},
        FieldCase{kTicketPath, R"({"ticket":1234567890123456789})", false},
        FieldCase{kTicketPath, R"({"tickets":"0123456789abcdef"})", false},
        FieldCase{kSessionPath, R"({"user":{"id":42},"token":"t","refreshToken":"r"})", false},
        FieldCase{kSessionPath, R"({"user":{"id":""},"token":"t","refreshToken":"r"})", false},
        FieldCase{kSessionPath, R"({"user":{"id":"u"},"token":"t"})", false},
        FieldCase{kSessionPath, R"({"user":"u","token":"t","refreshToken":"r"})", false},
        FieldCase{kSessionPath, R"({"user":{"id":"u"},"token":1,"refreshToken":"r"})", false},
        FieldCase{kSessionPath, R"({"user":{"id":"u","x":1},"token":"","refreshToken":"","y":[]})",
                  true},
        FieldCase{kRefreshPath, R"({"token":"a"})", false},
        FieldCase{kRefreshPath, R"({"token":null,"refreshToken":"r"})", false},
        FieldCase{kRefreshPath, R"({"token":"a","refreshToken":"r"})", true}));

// Every control character that a header field value may not hold (all of C0 but the tab, and
// DEL) makes the exchange unavailable before anything is sent.
TEST_F(Portal, AccessTokenWithACharacterNoHeaderMayHoldSendsNothing) {
    script(kTicketPath, 200, kGoodTicket);
    // The CR LF pair would end the Authorization line and start a header of the token's choosing.
    std::vector<std::string> tokens = {"abc\r\nX-Evil: 1"};
    for (int byte = 0x00; byte <= 0x1F; ++byte) {
        if (byte != '\t') {
            // Built from a count and a character because byte 0 would end a C string literal early
            // and drop the rest.
            tokens.push_back("abc" + std::string(1, static_cast<char>(byte)) + "def");
        }
    }
    // Split because d, e and f are hex digits and would otherwise become part of the escape.
    tokens.push_back(
        "abc\x7F"
        "def");
    for (const std::string& token : tokens) {
        auto ticket = mint_ticket(client_, token);
        ASSERT_FALSE(ticket) << testing::PrintToString(token);
        EXPECT_EQ(ticket.error(), PortalErrorKind::Unavailable) << testing::PrintToString(token);
    }
    // Checked once after the loop, so a single request from any of the tokens fails the test.
    EXPECT_TRUE(portal_.requests(kTicketPath).empty());
}

// Space, tab and bytes from 0x80 up are field text: they go out unchanged.
TEST_F(Portal, AccessTokenWithFieldTextIsSentAsIs) {
    script(kTicketPath, 200, kGoodTicket);
    for (const std::string token : {"a b", "a\tb",
                                    "a\xC3\xA9"
                                    "b",
                                    "~!\"#"}) {
        ASSERT_TRUE(mint_ticket(client_, token)) << testing::PrintToString(token);
    }
    // One scripted answer serves all four requests.
    EXPECT_EQ(portal_.requests(kTicketPath).size(), 4u);
}

TEST_F(Portal, UnknownCertificateAuthorityIsUnavailable) {
    // Calls post_json directly because mint_ticket takes no address, and this test needs a
    // different port.
    auto reply = post_json(client_, "https://app.talvo.ir:9443/api/sso/ticket",
                           {{"panel", "yelt-desktop"}}, std::nullopt, BodyPolicy::ReadWhenSuccess);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), PortalErrorKind::Unavailable);
}

// The scripted path would answer with a good ticket, so an empty request list shows that the http
// scheme was turned down without reaching it.
TEST_F(Portal, PlainHttpIsNeverUsed) {
    script(kTicketPath, 200, kGoodTicket);
    auto reply = post_json(client_, "http://app.talvo.ir/api/sso/ticket", json::object(),
                           std::nullopt, BodyPolicy::ReadWhenSuccess);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), PortalErrorKind::Unavailable);
    EXPECT_TRUE(portal_.requests(kTicketPath).empty());
}

TEST_F(Portal, PortalDownIsUnavailableAtOnce) {
    portal_.down();
    auto [ticket, elapsed] = timed([&] { return mint_ticket(client_, "a"); });
    // Brought back before the assertions, since a failing ASSERT returns from the test at once and
    // would skip this call.
    portal_.up();
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), PortalErrorKind::Unavailable);
    // Well under the 8 s head bound, so the failure has to come from the connection itself and not
    // from a time-out.
    EXPECT_LT(elapsed, 4s);
}

// The head and the body are bounded separately, 8 s each.
TEST_F(Portal, ServerThatNeverAnswersIsUnavailableWithinTheHeadBound) {
    script(kTicketPath, 200, kGoodTicket, {{"stall", "accept"}});
    auto [ticket, elapsed] = timed([&] { return mint_ticket(client_, "a"); });
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), PortalErrorKind::Unavailable);
    EXPECT_LT(elapsed, 12s);
}

// A step ends within 100 ms of its bound; the margin above that is for the set-up of the
// connection, which happens before the body bound starts.
constexpr auto kStepEndMargin = 400ms;

TEST_F(Portal, LateHeadIsUnavailableAfterEightSeconds) {
    // The answer would come after 12 s. Ending between 8 s and 8.4 s shows that the client gave up
    // at its own bound and did not wait for the portal.
    script(kTicketPath, 200, kGoodTicket, {{"delay_ms", 12000}});
    auto [ticket, elapsed] = timed([&] { return mint_ticket(client_, "a"); });
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), PortalErrorKind::Unavailable);
    EXPECT_GE(elapsed, 8s);
    EXPECT_LT(elapsed, 8s + kStepEndMargin);
}

TEST_F(Portal, StalledBodyIsABadReplyAfterEightSeconds) {
    script(kTicketPath, 200, kGoodTicket, {{"stall", "body"}});
    auto [ticket, elapsed] = timed([&] { return mint_ticket(client_, "a"); });
    ASSERT_FALSE(ticket);
    // The head arrived with status 200, so the portal counts as reachable and the missing body
    // makes the reply bad. A late head gives Unavailable instead.
    EXPECT_EQ(ticket.error(), PortalErrorKind::BadReply);
    EXPECT_GE(elapsed, 8s);
    EXPECT_LT(elapsed, 8s + kStepEndMargin);
}

TEST_F(Portal, BodyBoundCountsAfreshFromTheHead) {
    // The head takes 5 s and the stalled body then uses its full 8 s, 13 s in total. A single
    // bound over the whole exchange would end at 8 s and fail the lower limit.
    script(kTicketPath, 200, kGoodTicket, {{"delay_ms", 5000}, {"stall", "body"}});
    auto [ticket, elapsed] = timed([&] { return mint_ticket(client_, "a"); });
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), PortalErrorKind::BadReply);
    EXPECT_GE(elapsed, 13s);
    EXPECT_LT(elapsed, 18s);
}

TEST_F(Portal, SlowButCompleteReplyIsRead) {
    // 6 s is slow but within the 8 s allowed for the head, so the exchange must succeed.
    script(kTicketPath, 200, kGoodTicket, {{"delay_ms", 6000}});
    auto ticket = mint_ticket(client_, "a");
    ASSERT_TRUE(ticket);
}

// sign_out_everywhere with the real store, lock and marker.
class SignOut : public Portal {
  protected:
    // Sets a directory that does not exist yet, so signing out has to create it. Deleting the
    // record first gives every test a start without one, whatever an earlier run left.
    void SetUp() override {
        Portal::SetUp();
        context_.dir = temp_.path() / "signin";
        ASSERT_TRUE(delete_record(context_));
    }
    // The result is dropped on purpose, as the next SetUp deletes again and asserts that it
    // worked.
    void TearDown() override { (void)delete_record(context_); }

    void store_record() {
        const auto record = new_shared_record("user-1", kToken);
        ASSERT_TRUE(save_record(context_, record_to_json(*record)));
    }
    // Loading has two layers: the outer result says whether the store could be read, the inner one
    // whether a record was there. A failed read is reported as a test failure and then counts as
    // no record.
    bool has_record() {
        auto loaded = load_record(context_);
        EXPECT_TRUE(loaded);
        return loaded && loaded->has_value();
    }

    scratch::Dir temp_{"signin-test"};
    SigninContext context_ = make_signin_context();
};

// The outer result says that the sign-out went through, and the bool inside it that a record was
// found. The marker must be no older than the time taken before the call, and the lock file must
// be gone afterwards.
TEST_F(SignOut, WithARecordRevokesDeletesAndMarks) {
    store_record();
    script(kLogoutPath, 200, "{}");
    const auto before = now_ms();
    auto outcome = sign_out_everywhere(context_);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(*outcome);
    EXPECT_FALSE(has_record());
    EXPECT_GE(read_signed_out_at(context_.dir), before);
    EXPECT_FALSE(std::filesystem::exists(context_.dir / LOCK_FILE_NAME));
    const auto requests = portal_.requests(kLogoutPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["body"], R"({"everywhere":true,"refreshToken":")" + kToken + R"("})");
    EXPECT_FALSE(requests[0]["headers"].contains("authorization"));
}

// With no record there is no refresh token to revoke, hence no request. The marker is still
// written, and the inner bool is false.
TEST_F(SignOut, WithoutARecordSendsNothingButStillMarks) {
    auto outcome = sign_out_everywhere(context_);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
    EXPECT_GT(read_signed_out_at(context_.dir), 0);
    EXPECT_TRUE(portal_.requests(kLogoutPath).empty());
}

// The inner bool stays true although the portal could not be told, so it speaks of the local
// record and not of the revocation. The first round has no portal at all, the second gets a 500.
TEST_F(SignOut, PortalDownOrFailingDoesNotStopTheLocalSignOut) {
    store_record();
    portal_.down();
    auto outcome = sign_out_everywhere(context_);
    portal_.up();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(*outcome);
    EXPECT_FALSE(has_record());
    const auto first = read_signed_out_at(context_.dir);
    EXPECT_GT(first, 0);

    store_record();
    script(kLogoutPath, 500, "<html>oops</html>");
    outcome = sign_out_everywhere(context_);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(*outcome);
    EXPECT_FALSE(has_record());
    // The second sign-out must move the marker past the first, even if both happen within the same
    // millisecond.
    EXPECT_GT(read_signed_out_at(context_.dir), first);
}

TEST_F(SignOut, LockHeldElsewhereIsBusyAndChangesNothing) {
    store_record();
    // Taken by this same process, yet it still blocks the sign-out, because the lock is not
    // re-entrant.
    auto held = acquire_device_lock(context_.dir, 0ms);
    ASSERT_TRUE(held);
    auto [outcome, elapsed] = timed([&] { return sign_out_everywhere(context_); });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), SigninError::busy());
    EXPECT_EQ(signin_error_word(outcome.error()), "busy");
    // The sign-out waits for the lock for at least 3 s before it reports busy.
    EXPECT_GE(elapsed, 3s);
    EXPECT_TRUE(has_record());
    // Zero means that no marker was written. Together with the kept record and the empty request
    // list, it shows that the lock is taken before anything is changed or sent.
    EXPECT_EQ(read_signed_out_at(context_.dir), 0);
    EXPECT_TRUE(portal_.requests(kLogoutPath).empty());
}

}  // namespace
}  // namespace shared_signin
