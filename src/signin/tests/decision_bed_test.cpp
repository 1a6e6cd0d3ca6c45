// The start-up decision in this process, against the bed's real keyring and HTTPS portal: every
// row of its outcome table that the bed can bring about, with the record afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "bed/main.hpp"
#include "bed/portal.hpp"
#include "scratch/dir.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/vault.hpp"
#include "signin/bodies.hpp"
#include "signin/last_seen.hpp"
#include "signin/startup_decision.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace ss = shared_signin;

// The query's "?", "=" and "&" must be escaped when this address travels inside the hand-off
// address.
const std::string kPanel = "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2";
const std::string kStoredToken = "stored-refresh-token-0001";
const std::string kRotatedToken = "rotated-refresh-token-0002";
// Holds "+", "/" and "=", which would change meaning in a query if they were not percent-encoded.
const std::string kTicket = "ticket+/=0123456789abcdef";

// Gives each test a reset portal, a sign-in directory of its own, no stored record and a last-seen
// marker of 0. The keyring and the last-seen value outlive a single test, so they are put back by
// hand.
class DecisionTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(portal.reset());
        // decide_start takes no directory, so the environment is what points it at the scratch
        // one.
        ASSERT_EQ(setenv("TALVO_SIGNIN_DIR", dir.c_str(), 1), 0);
        ASSERT_EQ(unsetenv("TALVO_SHARED_SIGNIN"), 0);
        context.emplace(ss::make_signin_context());
        ASSERT_TRUE(ss::delete_record(*context));
        // A process-wide value: without the reset, a marker taken in by an earlier test would
        // still be there.
        talvo::last_signed_out_seen.store(0);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a failed ASSERT in SetUp, and then the context may
        // not have been built.
        if (context) {
            (void)ss::delete_record(*context);
        }
    }

    // Builds the record through new_shared_record, so an invalid token fails here and not later in
    // the decision. A failed ASSERT leaves this helper but does not end the calling test.
    void store(const std::string& token) {
        const auto record = ss::new_shared_record("user-7", token);
        ASSERT_TRUE(record);
        ASSERT_TRUE(ss::save_record(*context, ss::record_to_json(*record)));
    }
    // The outer result says whether the load worked, the inner optional whether there is a record.
    // A failed load is reported here and then returned as no record.
    std::optional<ss::SharedRecord> stored() {
        auto loaded = ss::load_record(*context);
        EXPECT_TRUE(loaded);
        return loaded ? *loaded : std::nullopt;
    }
    void script(const std::string& path, int status, const std::string& body) {
        ASSERT_TRUE(portal.script(
            {{"path", path}, {"method", "POST"}, {"status", status}, {"body", body}}));
    }
    void refresh_answers(int status, const std::string& body) {
        script("/api/auth/refresh", status, body);
    }
    void refresh_rotates() {
        refresh_answers(200, json{{"token", "access-1"}, {"refreshToken", kRotatedToken}}.dump());
    }
    void ticket_answers(int status, const std::string& body) {
        script("/api/sso/ticket", status, body);
    }

    bed::Portal portal;
    scratch::Dir scratch{"signin"};
    // Declared after `scratch`, since members are initialised in order of declaration and this one
    // reads it.
    const std::filesystem::path dir = scratch.path();
    std::optional<ss::SigninContext> context;
};

TEST_F(DecisionTest, StoredRecordBecomesATicketHandOffAndIsRotated) {
    store(kStoredToken);
    refresh_rotates();
    ticket_answers(200, json{{"ticket", kTicket}}.dump());
    // Taken before the decision, so the `updated_at` check below shows that the record was stamped
    // during it.
    const auto before = ss::now_ms();

    const auto decision = talvo::decide_start(kPanel);

    EXPECT_EQ(decision.log_text, "start: shared session \u2192 ticket hand-off");
    // The ticket's "+/=" becomes "%2B%2F%3D", and `next` carries the path and query of the start
    // address without its scheme and host.
    EXPECT_EQ(decision.address,
              "https://app.talvo.ir/api/sso/session?ticket=ticket%2B%2F%3D0123456789abcdef"
              "&next=%2Fapp%2Fskyfold%3Fstandalone%3D1%26sv%3D1.0.0.2");
    const auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id, "user-7");
    // The stored token has been replaced, not just used: the next start must present the rotated
    // one.
    EXPECT_EQ(record->refresh_token, kRotatedToken);
    EXPECT_GE(record->updated_at, before);

    const auto refresh = portal.requests("/api/auth/refresh");
    // Exactly one request: a repeated refresh would present a token that has already been
    // exchanged.
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0]["body"], R"({"refreshToken":")" + kStoredToken + "\"}");
    const auto ticket = portal.requests("/api/sso/ticket");
    ASSERT_EQ(ticket.size(), 1u);
    // The ticket is minted with the new access token, not with a refresh token.
    EXPECT_EQ(ticket[0]["headers"]["authorization"], "Bearer access-1");
    EXPECT_EQ(ticket[0]["body"], R"({"panel":"yelt-desktop"})");
    // The lock is released when the decision ends.
    EXPECT_FALSE(std::filesystem::exists(dir / ss::LOCK_FILE_NAME));
}

// A record and a marker both lie ready, so leaving them alone is a real result and not a lack of
// input.
TEST_F(DecisionTest, SwitchOffTouchesNothing) {
    store(kStoredToken);
    ss::write_signed_out_at(dir);
    // The value is trimmed to "0", so this also takes the white-space rule through the whole
    // decision.
    ASSERT_EQ(setenv("TALVO_SHARED_SIGNIN", " 0\n", 1), 0);

    const auto decision = talvo::decide_start(kPanel);

    EXPECT_EQ(decision.log_text, "start: off");
    EXPECT_EQ(decision.address, kPanel);
    // Still the 0 from SetUp, although the directory holds a newer marker.
    EXPECT_EQ(talvo::last_signed_out_seen.load(), 0);
    EXPECT_TRUE(portal.requests().empty());
    EXPECT_EQ(stored()->refresh_token, kStoredToken);
}

TEST_F(DecisionTest, NoRecordFallsBackAndTakesTheMarkerIn) {
    ss::write_signed_out_at(dir);
    const auto marker = ss::read_signed_out_at(dir);
    // With a marker of 0 the comparison below would hold even if the decision never took it in.
    ASSERT_GT(marker, 0);

    const auto decision = talvo::decide_start(kPanel);

    EXPECT_EQ(decision.log_text, "start: own sign-in (no-record)");
    EXPECT_EQ(decision.address, kPanel);
    EXPECT_EQ(talvo::last_signed_out_seen.load(), marker);
    EXPECT_TRUE(portal.requests().empty());
}

// The decision replaces the last-seen value outright, so it can drop from 42 to 0.
// claim_newer_marker, in contrast, only ever raises it.
TEST_F(DecisionTest, MissingMarkerExchangesZero) {
    talvo::last_signed_out_seen.store(42);
    EXPECT_EQ(talvo::decide_start(kPanel).log_text, "start: own sign-in (no-record)");
    EXPECT_EQ(talvo::last_signed_out_seen.load(), 0);
}

TEST_F(DecisionTest, StoredTextThatDoesNotValidateIsNoRecordAndStays) {
    ASSERT_TRUE(ss::save_record(*context, R"({"v":2,"user_id":"u","refresh_token":"x"})"));
    EXPECT_EQ(talvo::decide_start(kPanel).log_text, "start: own sign-in (no-record)");
    // Reads the raw secret instead of using stored(), because the point is that the very same text
    // is still there.
    auto entry = ss::open_vault_entry(*context);
    ASSERT_TRUE(entry);
    const auto secret = (*entry)->get_secret();
    // Two layers again: the read must succeed, and it must have found a secret.
    ASSERT_TRUE(secret && *secret);
    EXPECT_EQ(**secret, R"({"v":2,"user_id":"u","refresh_token":"x"})");
}

TEST_F(DecisionTest, LockHeldElsewhereIsBusyWithoutStoreOrPortal) {
    store(kStoredToken);
    // An answer is ready, so a decision that got past the lock would go on and show up in the
    // portal's requests.
    refresh_rotates();
    // Held until the test returns. The decision runs in this same process, so the lock must also
    // keep out a second taker there.
    auto held = ss::acquire_device_lock(dir, 1s);
    ASSERT_TRUE(held);
    const auto started = std::chrono::steady_clock::now();

    const auto decision = talvo::decide_start(kPanel);

    // The decision has to wait for the holder, not give up at the first try. The bound is a lower
    // one, just under 3 s.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2900ms);
    EXPECT_EQ(decision.log_text, "start: own sign-in (busy)");
    EXPECT_EQ(decision.address, kPanel);
    EXPECT_TRUE(portal.requests().empty());
    EXPECT_EQ(stored()->refresh_token, kStoredToken);
}

// One row of the outcome table: what the portal answers to each exchange, then the log line and
// the record expected afterwards.
struct PortalCase {
    const char* name;
    int refresh_status;
    std::string refresh_body;
    std::optional<int> ticket_status;  // nothing: the ticket is never asked for
    std::string ticket_body;
    const char* log_text;
    std::optional<std::string> token_afterwards;  // nothing: the record is deleted
};

class DecisionPortalTest : public DecisionTest, public testing::WithParamInterface<PortalCase> {};

TEST_P(DecisionPortalTest, FallsBackWithItsReasonAndLeavesTheRecordAsTheTableSays) {
    const auto& c = GetParam();
    store(kStoredToken);
    refresh_answers(c.refresh_status, c.refresh_body);
    // A row without a ticket status scripts no answer, and the count below checks that no ticket
    // was asked for.
    if (c.ticket_status) {
        ticket_answers(*c.ticket_status, c.ticket_body);
    }

    const auto decision = talvo::decide_start(kPanel);

    EXPECT_EQ(decision.log_text, c.log_text);
    EXPECT_EQ(decision.address, kPanel);
    // One ticket request for a row such as TicketUnavailableKeepsRotated, none for RefreshRefused.
    EXPECT_EQ(portal.requests("/api/sso/ticket").size(), c.ticket_status ? 1u : 0u);
    const auto record = stored();
    if (c.token_afterwards) {
        ASSERT_TRUE(record);
        EXPECT_EQ(record->refresh_token, *c.token_afterwards);
    } else {
        EXPECT_FALSE(record);
    }
}

// Must stay below kRotatedToken: constants of one source file are initialised in order of
// definition, and this one copies that string.
const std::string kRotatedReply =
    json{{"token", "access-1"}, {"refreshToken", kRotatedToken}}.dump();

// A 401 or 403 from the refresh, or a 401 from the ticket exchange, deletes the record. Server
// errors and unusable answers keep it. Once the refresh has worked, the token that stays is the
// rotated one, even when the ticket then fails with 503. A rotated token that does not validate
// ends the sequence before the ticket request, is logged as "no-vault" and leaves the old token in
// place. A 200 with an unusable body counts as "offline", not as "refused".
INSTANTIATE_TEST_SUITE_P(
    Rows, DecisionPortalTest,
    testing::Values(PortalCase{"RefreshRefused", 401, "{}", std::nullopt, "",
                               "start: own sign-in (refused)", std::nullopt},
                    PortalCase{"RefreshForbidden", 403, "{}", std::nullopt, "",
                               "start: own sign-in (refused)", std::nullopt},
                    PortalCase{"RefreshServerError", 500, "{}", std::nullopt, "",
                               "start: own sign-in (offline)", kStoredToken},
                    PortalCase{"RefreshNotJson", 200, "<html></html>", std::nullopt, "",
                               "start: own sign-in (offline)", kStoredToken},
                    PortalCase{"RefreshTokenNotAString", 200, R"({"token":1,"refreshToken":"x"})",
                               std::nullopt, "", "start: own sign-in (offline)", kStoredToken},
                    PortalCase{"RotatedTokenDoesNotValidate", 200,
                               R"({"token":"a","refreshToken":"too-short"})", std::nullopt, "",
                               "start: own sign-in (no-vault)", kStoredToken},
                    PortalCase{"TicketRefusedAfterGoodRefresh", 200, kRotatedReply, 401, "{}",
                               "start: own sign-in (refused)", std::nullopt},
                    PortalCase{"TicketUnavailableKeepsRotated", 200, kRotatedReply, 503, "{}",
                               "start: own sign-in (offline)", kRotatedToken},
                    PortalCase{"TicketTooShort", 200, kRotatedReply, 200, R"({"ticket":"short"})",
                               "start: own sign-in (offline)", kRotatedToken}),
    [](const auto& info) { return info.param.name; });

TEST_F(DecisionTest, PortalDownIsOfflineAndKeepsTheRecord) {
    store(kStoredToken);
    ASSERT_TRUE(portal.down());
    const auto decision = talvo::decide_start(kPanel);
    // Up again before the results are checked, so the tests that follow find the portal running.
    ASSERT_TRUE(portal.up());
    EXPECT_EQ(decision.log_text, "start: own sign-in (offline)");
    EXPECT_EQ(stored()->refresh_token, kStoredToken);
}

// The first start deletes the refused record, so the second ends at "no-record" instead of being
// refused again.
TEST_F(DecisionTest, RefusedRecordGivesNoRecordAtTheNextStart) {
    store(kStoredToken);
    refresh_answers(401, "{}");
    EXPECT_EQ(talvo::decide_start(kPanel).log_text, "start: own sign-in (refused)");
    EXPECT_EQ(talvo::decide_start(kPanel).log_text, "start: own sign-in (no-record)");
}

}  // namespace

BED_TEST_MAIN_WITH(::bed::Parts::keyring | ::bed::Parts::portal)

// Two exchanges under the lock that take 12 s each (the head after 7 s, the body 5 s later, both
// within their 8 s bounds) outlast the 20 s stale age: the holder renews the lock before each,
// so a peer that comes after 20 s still finds it held.
class LongSequenceTest : public DecisionTest, public testing::WithParamInterface<const char*> {};

// Runs the same timing for both holders of the lock, the start-up decision and the mint. Counted
// from the start, the first exchange ends at about 12 s and the second at about 24 s, and the peer
// tries at 21 s.
TEST_P(LongSequenceTest, KeepsTheLockPastTheStaleAge) {
    const std::string sequence = GetParam();
    const json slow = {{"method", "POST"}, {"delay_ms", 7000}, {"body_delay_ms", 5000}};
    auto answer = [&](const std::string& path, const json& body) {
        json entry = slow;
        // Adds the path, status and body to the shared delays; the body is dumped because the
        // portal is given it as text.
        entry.update({{"path", path}, {"status", 200}, {"body", body.dump()}});
        ASSERT_TRUE(portal.script(entry));
    };
    std::string second_path;
    if (sequence == "decision") {
        store(kStoredToken);
        answer("/api/auth/refresh", {{"token", "access-1"}, {"refreshToken", kRotatedToken}});
        answer("/api/sso/ticket", {{"ticket", kTicket}});
        second_path = "/api/sso/ticket";
    } else {
        // No record is stored for the mint, so the one found at the end must come from its
        // client-session answer.
        answer("/api/sso/ticket", {{"ticket", kTicket}});
        answer("/api/sso/client-session",
               {{"user", {{"id", "user-7"}}}, {"token", "t"}, {"refreshToken", kRotatedToken}});
        second_path = "/api/sso/client-session";
    }

    const auto started = std::chrono::steady_clock::now();
    // Runs on another thread so that this one can play the peer. If a check ends the test early,
    // the future's destructor waits for the thread, which still uses `sequence` by reference.
    auto finished = std::async(std::launch::async, [&] {
        if (sequence == "decision") {
            return talvo::decide_start(kPanel).log_text;
        }
        const auto outcome = talvo::mint_blocking(dir, "access-1");
        // An error turns into its own message, so a failed mint shows its reason in the comparison
        // below.
        return outcome ? std::string("written") : outcome.error().message;
    });

    // The second exchange has begun: the lock was renewed for it.
    ASSERT_TRUE(portal.wait_for_request(second_path, 30s));
    // Past the stale age counted from the lock's creation, a peer must still find it held.
    std::this_thread::sleep_until(started + ss::LOCK_STALE_AGE + 1s);
    {
        // A timeout of 0 ms keeps the peer from waiting: about 3 s later the holder is done and
        // the lock would rightly be free.
        const auto peer = ss::acquire_device_lock(dir, 0ms);
        EXPECT_FALSE(peer) << "a peer took over a live lock";
        if (!peer) {
            // Timing out means the lock was found held; another kind of failure would prove
            // nothing about the renewal.
            EXPECT_EQ(peer.error().kind, ss::LockFailure::Kind::TimedOut);
        }
    }

    // get() waits for the sequence to end, so the record and the lock file are looked at in their
    // final state.
    EXPECT_EQ(finished.get(),
              sequence == "decision" ? "start: shared session \u2192 ticket hand-off" : "written");
    const auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->refresh_token, kRotatedToken);
    EXPECT_FALSE(std::filesystem::exists(dir / ss::LOCK_FILE_NAME));
}

INSTANTIATE_TEST_SUITE_P(Sequences, LongSequenceTest, testing::Values("decision", "mint"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The sequence name becomes part of the test name, where GoogleTest
                             // accepts only letters, digits and underscores.
                             return std::string(info.param);
                         });
