// The switch rule and the exact texts of the log lines and of the command-line modes.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "signin/bodies.hpp"
#include "signin/cli_modes.hpp"
#include "signin/log.hpp"
#include "signin/startup_decision.hpp"
#include "signin/switch.hpp"

namespace {

using namespace talvo;
namespace ss = shared_signin;

struct SwitchCase {
    const char* name;
    // An unset variable (nullopt) and one set to nothing ("") are separate cases, though both
    // leave the switch on.
    std::optional<std::string> value;
    bool enabled;
};

class SwitchTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, OnlyAZeroAfterTrimmingSwitchesOff) {
    const auto& c = GetParam();
    // The view points into the parameter, which GoogleTest keeps alive for the whole test.
    const auto value = c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;
    EXPECT_EQ(switch_value_enables(value), c.enabled);
}

// The comparison is on text, not on a number, so "00" and "-0" leave the switch on. "0\xFF" does
// too, because it is not valid UTF-8. The literal of UnicodeSpaces is split in two because a hex
// escape takes in all hex digits that follow: unsplit, "\x80" and "0" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Values, SwitchTest,
    testing::Values(SwitchCase{"Unset", std::nullopt, true}, SwitchCase{"Empty", "", true},
                    SwitchCase{"One", "1", true}, SwitchCase{"False", "false", true},
                    SwitchCase{"DoubleZero", "00", true}, SwitchCase{"Zero", "0", false},
                    SwitchCase{"LeadingSpace", " 0", false},
                    SwitchCase{"TrailingLineFeed", "0\n", false},
                    SwitchCase{"TabsAndCarriageReturn", "\t0\r\n", false},
                    // U+3000 IDEOGRAPHIC SPACE and U+00A0 NO-BREAK SPACE are white space too.
                    SwitchCase{"UnicodeSpaces",
                               "\xE3\x80\x80"
                               "0\xC2\xA0",
                               false},
                    SwitchCase{"ZeroBetweenOtherText", "a0", true},
                    SwitchCase{"MinusZero", "-0", true}, SwitchCase{"NotUnicode", "0\xFF", true}),
    [](const auto& info) { return info.param.name; });

// Changes the variable between calls in one process, so a value cached at the first call would
// fail the second check.
TEST(SwitchEnvironment, IsReadAnewAtEveryCall) {
    ASSERT_EQ(setenv("TALVO_SHARED_SIGNIN", "0", 1), 0);
    EXPECT_FALSE(shared_signin_enabled());
    ASSERT_EQ(setenv("TALVO_SHARED_SIGNIN", "1", 1), 0);
    EXPECT_TRUE(shared_signin_enabled());
    // Also leaves the variable unset for tests that run later in this process.
    ASSERT_EQ(unsetenv("TALVO_SHARED_SIGNIN"), 0);
    EXPECT_TRUE(shared_signin_enabled());
}

TEST(LogLine, IsPrefixedAndEndsWithOneLineFeed) {
    EXPECT_EQ(signin_log_line("start: off"), "[talvo-signin] start: off\n");
}

// One body's kind and outcome with the log text they must give together.
struct BodyLogCase {
    const char* name;
    BodyKind kind;
    // Carries true, false or an error word; what true and false mean depends on the kind.
    SigninOutcome outcome;
    const char* text;
};

class BodyLogTest : public testing::TestWithParam<BodyLogCase> {};

TEST_P(BodyLogTest, NamesTheOutcome) {
    const auto& c = GetParam();
    EXPECT_EQ(body_log_text(c.kind, c.outcome), c.text);
}

// Lets an error stand in the table as a plain word: the failure made by desk::fail converts to
// SigninOutcome on return.
SigninOutcome word(const char* text) {
    return desk::fail(text);
}

// Success texts differ by kind: true reads "shared record written" for Mint and Adopt but "record
// removed" for Forget, where false means there was none. An error word follows the kind unchanged,
// as in "mint: bad-token".
INSTANTIATE_TEST_SUITE_P(
    Lines, BodyLogTest,
    testing::Values(
        BodyLogCase{"MintWritten", BodyKind::Mint, true, "mint: shared record written"},
        BodyLogCase{"MintBadToken", BodyKind::Mint, word("bad-token"), "mint: bad-token"},
        BodyLogCase{"MintUnavailable", BodyKind::Mint, word("unavailable"), "mint: unavailable"},
        BodyLogCase{"AdoptWritten", BodyKind::Adopt, true, "adopt: shared record written"},
        BodyLogCase{"AdoptBadTicket", BodyKind::Adopt, word("bad-ticket"), "adopt: bad-ticket"},
        BodyLogCase{"ForgetRemoved", BodyKind::Forget, true, "forget: record removed"},
        BodyLogCase{"ForgetNoRecord", BodyKind::Forget, false, "forget: no record"},
        BodyLogCase{"ForgetBusy", BodyKind::Forget, word("busy"), "forget: busy"}),
    [](const auto& info) { return info.param.name; });

// These words end up in the brackets of the decision's log line, such as "start: own sign-in
// (busy)", so changing one changes that line too.
TEST(StartReasonWord, EveryReasonHasItsWord) {
    EXPECT_EQ(start_reason_word(StartReason::NoRecord), "no-record");
    EXPECT_EQ(start_reason_word(StartReason::Refused), "refused");
    EXPECT_EQ(start_reason_word(StartReason::Offline), "offline");
    EXPECT_EQ(start_reason_word(StartReason::Busy), "busy");
    EXPECT_EQ(start_reason_word(StartReason::NoVault), "no-vault");
}

TEST(CliOutput, StateLinesGoToStandardOutputWithCodeZero) {
    const auto in = cli_state_output(true);
    EXPECT_EQ(in.stream, OutputStream::Out);
    EXPECT_EQ(in.line, "shared sign-in: signed in\n");
    EXPECT_EQ(in.exit_code, 0);
    // Being signed out is a valid answer to the question, not a failure, so the exit code stays 0.
    const auto out = cli_state_output(false);
    EXPECT_EQ(out.line, "shared sign-in: signed out\n");
    EXPECT_EQ(out.exit_code, 0);
}

// Finding no record still counts as signed out. An actual error goes to the error stream with exit
// code 2, so a script can tell the two apart.
TEST(CliOutput, SignoutOutcomes) {
    const auto removed = cli_signout_output(true);
    EXPECT_EQ(removed.stream, OutputStream::Out);
    EXPECT_EQ(removed.line, "shared sign-in: signed out (record removed)\n");
    EXPECT_EQ(removed.exit_code, 0);
    EXPECT_EQ(cli_signout_output(false).line, "shared sign-in: signed out (no record)\n");

    // Wrapped in desk::unexpected to make the failed form of the result, where a plain bool gives
    // the successful one.
    const auto busy = cli_signout_output(desk::unexpected(ss::SigninError::busy()));
    EXPECT_EQ(busy.stream, OutputStream::Err);
    EXPECT_EQ(busy.line, "shared sign-in: sign-out failed (busy)\n");
    EXPECT_EQ(busy.exit_code, 2);
    EXPECT_EQ(cli_signout_output(desk::unexpected(ss::SigninError::no_vault())).line,
              "shared sign-in: sign-out failed (no-vault)\n");
}

}  // namespace
