// The dispatcher on invocations that answer no page: which names it takes, the order of the
// argument extraction, and that a failed extraction runs nothing of a body.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "desk/app/invocation_impl.hpp"
#include "main/dispatcher.hpp"
#include "scratch/stand_in_path.hpp"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using desk::Json;

// A recording "which" first on PATH: a probe leaves a line in the log and finds nothing.
class Dispatcher : public testing::Test {
  protected:
    void SetUp() override {
        stand_ins_.add("which", "printf 'probe\\n' >> '" + (stand_ins_.dir() / "log").string() +
                                    "'\nexit 1\n");
    }

    bool probed() const { return fs::exists(stand_ins_.dir() / "log"); }

    // Runs the dispatcher; gives whether it took the name and the answer ("" when none).
    std::pair<bool, std::string> call(const std::string& name, Json args = Json::object()) {
        // The invocation belongs to no page, and its answer is recorded as text: "o" and the JSON
        // value when it succeeds, "e" and the message when it fails.
        const desk::Invocation invocation = desk::make_detached_invocation(name, std::move(args));
        const bool handled = handler_(invocation);
        return {handled, desk::recorded_answer(invocation)};
    }

    // Built without parts, so the sign-in commands have no bodies; tests that need one replace
    // this handler.
    desk::InvokeHandler handler_ = make_invoke_handler();
    scratch::StandInPath stand_ins_{scratch::Search::only_stand_ins};
};

// Names are matched exactly: another letter case or a trailing space is enough to be unknown. Such
// a call gives false and records no answer.
TEST_F(Dispatcher, NamesItDoesNotKnowAreLeftUnanswered) {
    for (const std::string& name : std::vector<std::string>{
             "yelt_devtools", "yelt_private_window", "yelt_set_options", "TTS_STOP", "tts_stop ",
             "talvo_gate", "", std::string(1000, 'x')}) {
        const auto [handled, answer] = call(name);
        EXPECT_FALSE(handled) << name;
        EXPECT_EQ(answer, "") << name;
    }
    EXPECT_FALSE(probed());
}

// A sign-in name whose body was not supplied behaves just like an unknown name: not handled, and
// no answer.
TEST_F(Dispatcher, SigninCommandsWithoutABodyAreNotFound) {
    for (const char* name : {"talvo_signin_state", "talvo_signin_mint", "talvo_signin_share",
                             "talvo_signin_forget", "talvo_signin_forget_here"}) {
        const auto [handled, answer] = call(name);
        EXPECT_FALSE(handled) << name;
        EXPECT_EQ(answer, "") << name;
    }
}

TEST_F(Dispatcher, SigninStateBodyRunsInline) {
    DispatcherParts parts;
    parts.signin.state = [](const desk::Invocation& call) {
        call.resolve(Json{{"signed_in", false}});
    };
    handler_ = make_invoke_handler(std::move(parts));
    // The answer is read as soon as the handler returns, so a body put off to a later moment would
    // show up here as an empty answer.
    const auto [handled, answer] = call("talvo_signin_state");
    EXPECT_TRUE(handled);
    EXPECT_EQ(answer, "o{\"signed_in\":false}");
}

// A body that throws still answers, with the fixed fault text and never the exception's own.
TEST_F(Dispatcher, AThrowingBodyAnswersTheFault) {
    DispatcherParts parts;
    parts.signin.state = [](const desk::Invocation&) {
        throw std::runtime_error("/home/someone/.secret");
    };
    handler_ = make_invoke_handler(std::move(parts));
    const auto [handled, answer] = call("talvo_signin_state");
    EXPECT_TRUE(handled);
    // The whole answer is compared, so any part of the exception's text added to it would fail the
    // test.
    EXPECT_EQ(answer, "ecommand ended abnormally");
}

// Unlike an unknown name, these commands are taken and then refused, with the command's own name
// in the message, because a detached invocation has no web view behind it.
TEST_F(Dispatcher, OwnPageCommandsNeedAWindowsOwnWebView) {
    for (const char* name : {"talvo_app_ready", "talvo_gate_open", "talvo_gate_show"}) {
        const auto [handled, answer] = call(name);
        EXPECT_TRUE(handled) << name;
        EXPECT_EQ(answer,
                  "ecommand " + std::string(name) + " must be called from a window's own web view");
    }
}

TEST_F(Dispatcher, SpeechArgumentsAreCheckedBeforeAnyProbe) {
    struct Case {
        Json args;
        std::string expected;
    };
    // Text is required, and each argument is checked for its type. The last case passes an array
    // in place of an object; its empty expectation means that only the failure itself is checked.
    const Case cases[] = {
        {Json::object(), desk::argument_error("tts_speak", "text", "")},
        {Json{{"text", 5}}, desk::argument_error("tts_speak", "text", "")},
        {Json{{"text", "hi"}, {"lang", 1}}, desk::argument_error("tts_speak", "lang", "")},
        {Json{{"text", "hi"}, {"rate", "fast"}}, desk::argument_error("tts_speak", "rate", "")},
        {Json::array({"hi"}), ""},
    };
    for (const Case& c : cases) {
        const auto [handled, answer] = call("tts_speak", c.args);
        EXPECT_TRUE(handled);
        // Stops the test before the first character is read and the answer is cut, both of which
        // need a non-empty answer.
        ASSERT_FALSE(answer.empty());
        EXPECT_EQ(answer[0], 'e') << answer;
        // The framework's text names the command and the argument; the reason is its own.
        const std::string expected_start = c.expected.substr(0, c.expected.find(": ") + 2);
        // Position 0 holds the "e", so the comparison starts at 1. For the array case find gives
        // npos, and npos + 2 wraps round to 1; the start of an empty text is still empty, so two
        // empty texts are compared.
        EXPECT_EQ(answer.substr(1, expected_start.size()), expected_start) << answer;
    }
    EXPECT_FALSE(probed());
}

// Null counts as not given for both rate and lang, so the call gets as far as the engine check.
// Stopping succeeds with null even though there is no engine.
TEST_F(Dispatcher, SpeechWithoutEngine) {
    EXPECT_EQ(call("tts_speak", Json{{"text", "hi"}, {"rate", nullptr}, {"lang", nullptr}}),
              std::make_pair(true, std::string("eno tts backend")));
    EXPECT_EQ(call("tts_stop"), std::make_pair(true, std::string("onull")));
    EXPECT_TRUE(probed());
}

TEST_F(Dispatcher, OpenAppWindowRefusesOtherAddressesWithoutStartingAnything) {
    EXPECT_EQ(call("talvo_open_app_window", Json{{"url", "not an address"}}),
              std::make_pair(true, std::string("ebad address")));
    // The host alone is not enough: plain http is refused with the same message as a foreign host,
    // while text that does not parse gets its own message.
    EXPECT_EQ(call("talvo_open_app_window", Json{{"url", "http://app.talvo.ir/app/skyfold"}}),
              std::make_pair(true, std::string("eforeign host refused")));
    EXPECT_EQ(call("talvo_open_app_window", Json{{"url", "https://example.org/"}}),
              std::make_pair(true, std::string("eforeign host refused")));
    const auto [handled, answer] = call("talvo_open_app_window");
    EXPECT_TRUE(handled);
    // Only the first 40 characters of the argument error are compared, after the "e", so the
    // wording further on may differ.
    EXPECT_EQ(answer.rfind(
                  "e" + desk::argument_error("talvo_open_app_window", "url", "").substr(0, 40), 0),
              0u)
        << answer;
}

}  // namespace
}  // namespace talvo
