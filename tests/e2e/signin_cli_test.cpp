// "--talvo-signin-state" and "--talvo-signout" through the real binary, without a display: the
// bed has the keyring and the portal but no X server here.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "bed/main.hpp"
#include "bed/paths.hpp"
#include "e2e.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/vault.hpp"
#include "signin_fixture.hpp"

namespace {

using namespace e2e;
namespace ss = shared_signin;

// Pasted unescaped into the JSON text that the logout body is compared with, so it must hold no
// character that JSON would escape.
const std::string kToken = "stored-refresh-token-0001";

class SigninCliTest : public SharedSigninTest {
  protected:
    void store_record() { SharedSigninTest::store_record(kToken); }

    // An empty code never equals 0 or 2, so a run that gives no exit code fails the test's check
    // on it.
    struct Run {
        std::optional<int> code;
        std::string out;
        std::string err;
    };
    // Runs the program to its end, for at most 20 seconds, in the same sign-in directory as this
    // process, so the marker and the lock are common to both. Start failures use EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    Run run(std::vector<std::string> arguments, std::vector<bed::EnvChange> env = {}) {
        env.push_back({"TALVO_SIGNIN_DIR", dir.string()});
        // No display at all: the modes must not need one.
        env.push_back({"DISPLAY", std::nullopt});
        env.push_back({"WAYLAND_DISPLAY", std::nullopt});
        bed::Program program(std::move(arguments), std::move(env));
        EXPECT_TRUE(program.started()) << program.start_error();
        Run result;
        result.code = program.wait_exit(20s);
        result.out = program.stdout_text();
        result.err = program.stderr_text();
        return result;
    }
};

// The fixture's SetUp has emptied the store. Being signed out is an answer and not an error, hence
// exit code 0 and a silent stderr.
TEST_F(SigninCliTest, StateWithoutARecordIsSignedOut) {
    const auto result = run({"--talvo-signin-state"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "shared sign-in: signed out\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(SigninCliTest, StateWithARecordIsSignedInAlsoWithTheSwitchOff) {
    store_record();
    const auto on = run({"--talvo-signin-state"});
    EXPECT_EQ(on.code, 0);
    EXPECT_EQ(on.out, "shared sign-in: signed in\n");
    // The switch does not reach this mode: it still reads the keyring. The page command
    // talvo_signin_state differs, as it answers false when the switch is off.
    const auto off = run({"--talvo-signin-state"}, {{"TALVO_SHARED_SIGNIN", "0"}});
    EXPECT_EQ(off.code, 0);
    EXPECT_EQ(off.out, "shared sign-in: signed in\n");
    // The state mode takes no lock and talks to nobody.
    EXPECT_TRUE(portal.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / ss::LOCK_FILE_NAME));
}

TEST_F(SigninCliTest, StoredTextThatDoesNotValidateIsSignedOut) {
    // Saved as raw text, because store_record goes through new_shared_record and could not be
    // handed a ready-made JSON text like this one.
    ASSERT_TRUE(ss::save_record(*context, R"({"v":1,"user_id":"a b","refresh_token":"x"})"));
    const auto result = run({"--talvo-signin-state"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "shared sign-in: signed out\n");
}

TEST_F(SigninCliTest, BothFlagsInEitherOrderReportTheStateAndDoNotSignOut) {
    store_record();
    for (const auto& arguments :
         {std::vector<std::string>{"--talvo-signout", "--talvo-signin-state"},
          std::vector<std::string>{"--talvo-signin-state", "--talvo-signout"}}) {
        const auto result = run(arguments);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.out, "shared sign-in: signed in\n");
    }
    // A sign-out would leave three traces: no record, a logout request and a marker above 0. None
    // may show after either order.
    EXPECT_TRUE(has_record());
    EXPECT_TRUE(portal.requests("/api/auth/logout").empty());
    EXPECT_EQ(ss::read_signed_out_at(dir), 0);
}

TEST_F(SigninCliTest, SignoutWithARecordRevokesItRemovesItAndAdvancesTheMarker) {
    store_record();
    // A marker exists before the run, so the final check proves that sign-out moves it strictly
    // forward, not merely that it creates one.
    ss::write_signed_out_at(dir);
    const auto before = ss::read_signed_out_at(dir);

    const auto result = run({"--talvo-signout"}, {{"TALVO_SHARED_SIGNIN", "0"}});

    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "shared sign-in: signed out (record removed)\n");
    EXPECT_EQ(result.err, "");
    const auto logout = portal.requests("/api/auth/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0]["method"], "POST");
    // The body is compared as text, so key order and spacing count too.
    EXPECT_EQ(logout[0]["body"], R"({"everywhere":true,"refreshToken":")" + kToken + "\"}");
    EXPECT_FALSE(has_record());
    EXPECT_GT(ss::read_signed_out_at(dir), before);
}

// Without a record there is no token to revoke, so the portal hears nothing, but the marker still
// goes from 0 to a positive value.
TEST_F(SigninCliTest, SignoutWithoutARecordSendsNothingAndStillAdvancesTheMarker) {
    const auto result = run({"--talvo-signout"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "shared sign-in: signed out (no record)\n");
    EXPECT_TRUE(portal.requests().empty());
    EXPECT_GT(ss::read_signed_out_at(dir), 0);
}

TEST_F(SigninCliTest, SignoutWithThePortalDownStillRemovesTheRecord) {
    store_record();
    ASSERT_TRUE(portal.down());
    const auto result = run({"--talvo-signout"});
    // Brought back before the checks. The output and exit code are the same as with a reachable
    // portal: a revocation that could not be sent does not fail the sign-out.
    ASSERT_TRUE(portal.up());
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "shared sign-in: signed out (record removed)\n");
    EXPECT_FALSE(has_record());
    EXPECT_GT(ss::read_signed_out_at(dir), 0);
}

TEST_F(SigninCliTest, SignoutWhileTheLockIsHeldElsewhereFailsBusy) {
    store_record();
    // Kept in a local variable so that the lock stays held during the whole run below.
    auto held = ss::acquire_device_lock(dir, 1s);
    ASSERT_TRUE(held);

    const auto result = run({"--talvo-signout"});

    // A busy sign-out changes nothing: the record stays, the marker stays at 0 and no request is
    // sent.
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "shared sign-in: sign-out failed (busy)\n");
    EXPECT_TRUE(has_record());
    EXPECT_EQ(ss::read_signed_out_at(dir), 0);
    EXPECT_TRUE(portal.requests().empty());
}

// Another program of the family made the directory the same way under umask 002 (mode 0775): it
// is this user's, so the sign-out goes through, and the directory ends up private.
TEST_F(SigninCliTest, SignoutInADirectoryMadeUnderALooseUmaskSucceeds) {
    // The record lives in the keyring, so removing the directory on the next line does not lose
    // it.
    store_record();
    std::filesystem::remove_all(dir);
    // The umask belongs to the whole process, so it is put back right after the directory is made.
    // Here 0777 without 002 gives 0775.
    const mode_t old_mask = ::umask(002);
    std::filesystem::create_directories(dir);
    ::umask(old_mask);
    // Makes sure the directory really starts out group-writable; otherwise the permission check at
    // the end would prove nothing.
    ASSERT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::group_write,
              std::filesystem::perms::group_write);

    const auto result = run({"--talvo-signout"});

    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "shared sign-in: signed out (record removed)\n");
    EXPECT_FALSE(has_record());
    EXPECT_GT(ss::read_signed_out_at(dir), 0);
    // The mask keeps the nine read, write and execute bits, so 0775 must have become exactly 0700.
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

}  // namespace

BED_TEST_MAIN_WITH(::bed::Parts::keyring | ::bed::Parts::portal)
