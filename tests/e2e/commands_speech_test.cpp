// Speech through the real binary: the panel page posts its window messages, the desktop bridge
// turns them into the speech commands, and recording stand-ins for "which" and "spd-say" on
// PATH show which processes the shell started and with which arguments.

#include <gtest/gtest.h>

#include "bed/main.hpp"
#include "bed/page_files.hpp"
#include "bed/wait.hpp"
#include "commands_driver.hpp"

namespace {

using namespace e2e;
using nlohmann::json;
using Runs = std::vector<std::vector<std::string>>;

// Waits for an answer from the bridge; a page without speech never gets one.
std::string ping() {
    return bed::page_file("speech/ping.js");
}

// Posts `message` to the page's own window, then waits until a second message has been
// delivered behind it: by then the bridge has handled the first one.
std::string post_message(const json& message) {
    return "postMessage(" + message.dump() + ", '*');\n" + bed::page_file("speech/behind.js");
}

json outcome(const std::optional<json>& report) {
    if (!report) {
        return "no answer";
    }
    if (report->contains("error")) {
        return json{{"error", (*report)["error"]}};
    }
    return report->value("value", json("no value"));
}

class SpeechTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(portal.reset()); }

    void start() {
        ASSERT_TRUE(page.serve());
        program.emplace(std::vector<std::string>{},
                        std::vector<bed::EnvChange>{stand_ins.path(), {"LANG", "en_US.UTF-8"}});
        ASSERT_TRUE(program->started()) << program->start_error();
        ASSERT_TRUE(page.wait_ready(30s)) << program->stderr_text();
    }

    // The spd-say runs once there are `count` of them.
    Runs speech_runs(std::size_t count) {
        Runs runs;
        bed::wait_until([&] { return (runs = stand_ins.runs("spd-say")).size() >= count; }, 10s);
        return runs;
    }

    bed::Portal portal;
    StandIns stand_ins;
    DrivenPage page{portal, "/app/skyfold"};
    std::optional<bed::Program> program;
};

struct SpeakCase {
    std::string name;
    json message;                     // the page's "talvo.tts.speak" message
    std::vector<std::string> spoken;  // the speaking run's arguments
};

TEST_F(SpeechTest, SpeakMessagesStopThenSpeakWithRateLanguageAndText) {
    stand_ins.add_recorder("which");
    stand_ins.add_recorder("spd-say");
    start();
    ASSERT_EQ(outcome(page.run(ping())), "pong");

    std::string persian_400;
    for (int i = 0; i < 400; ++i) {
        persian_400 += "پ";
    }
    const std::vector<SpeakCase> cases = {
        // The bridge's defaults: "fa-IR" and 1.0.
        {"defaults", {{"text", "hello"}}, {"-r", "0", "-l", "fa", "--", "hello"}},
        {"half rate",
         {{"text", "salam"}, {"lang", "fa-IR"}, {"rate", 0.5}},
         {"-r", "-50", "-l", "fa", "--", "salam"}},
        {"halves away from zero up",
         {{"text", "hi there"}, {"lang", "en_US"}, {"rate", 1.125}},
         {"-r", "13", "-l", "en", "--", "hi there"}},
        {"halves away from zero down",
         {{"text", "slow"}, {"lang", "en"}, {"rate", 0.125}},
         {"-r", "-88", "-l", "en", "--", "slow"}},
        {"fastest",
         {{"text", "fast"}, {"lang", "de-DE"}, {"rate", 2}},
         {"-r", "100", "-l", "de", "--", "fast"}},
        // The bridge replaces a rate beyond 2 by 1.0; an empty language stays empty.
        {"rate beyond two",
         {{"text", "too fast"}, {"lang", ""}, {"rate", 2.5}},
         {"-r", "0", "-l", "", "--", "too fast"}},
        // A text that looks like an option still arrives as the text, after "--".
        {"dash first",
         {{"text", "-n dash first"}, {"lang", "-x"}},
         {"-r", "0", "-l", "", "--", "-n dash first"}},
        {"trimmed",
         {{"text", "  padded \t"}, {"lang", "ar"}},
         {"-r", "0", "-l", "ar", "--", "padded"}},
        {"cut to 400",
         {{"text", std::string(401, 'a')}, {"lang", "en"}},
         {"-r", "0", "-l", "en", "--", std::string(400, 'a')}},
        {"400 Persian letters pass whole",
         {{"text", persian_400}, {"lang", "fa"}},
         {"-r", "0", "-l", "fa", "--", persian_400}},
        // The bridge cuts at 400 UTF-16 code units, but never through a surrogate pair.
        {"a pair that does not fit whole is left out",
         {{"text", std::string(399, 'a') + "\U0001F600b"}, {"lang", "en"}},
         {"-r", "0", "-l", "en", "--", std::string(399, 'a')}},
        {"a pair that fits passes",
         {{"text", std::string(398, 'a') + "\U0001F600b"}, {"lang", "en"}},
         {"-r", "0", "-l", "en", "--", std::string(398, 'a') + "\U0001F600"}},
        // A NUL cannot stand in a process argument: it is left out, not cut at.
        {"NULs are removed",
         {{"text", std::string("sa\0lam\0", 7)}, {"lang", std::string("f\0a-IR", 6)}},
         {"-r", "0", "-l", "fa", "--", "salam"}},
    };
    std::size_t expected_runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json message = c.message;
        message["type"] = "talvo.tts.speak";
        ASSERT_EQ(outcome(page.run(post_message(message))), "posted");
        expected_runs += 2;
        const Runs runs = speech_runs(expected_runs);
        ASSERT_EQ(runs.size(), expected_runs);
        // The stop process ran and ended before the text was given to a new one.
        EXPECT_EQ(runs[expected_runs - 2], std::vector<std::string>{"-C"});
        EXPECT_EQ(runs[expected_runs - 1], c.spoken);
    }
    // Every probe asked "which" about the speech program.
    for (const auto& run : stand_ins.runs("which")) {
        EXPECT_EQ(run, std::vector<std::string>{"spd-say"});
    }
    EXPECT_EQ(stand_ins.runs("which").size(), 1 + cases.size()) << "one cached probe, one per text";
}

TEST_F(SpeechTest, BlankTextsAreNotSpokenAndStopOnlyStops) {
    stand_ins.add_recorder("which");
    stand_ins.add_recorder("spd-say");
    start();
    ASSERT_EQ(outcome(page.run(ping())), "pong");

    // Dropped by the bridge.
    ASSERT_EQ(outcome(page.run(post_message({{"type", "talvo.tts.speak"}, {"text", " \n\t "}}))),
              "posted");
    // Given straight to the command: answered, yet nothing is started.
    EXPECT_EQ(outcome(page.invoke("tts_speak", {{"text", "\n \r\n"}})), nullptr);
    ASSERT_EQ(outcome(page.run(post_message({{"type", "talvo.tts.stop"}}))), "posted");
    const Runs runs = speech_runs(1);
    EXPECT_EQ(runs, (Runs{{"-C"}}));

    // A rate of the wrong type fails before anything is probed or started.
    const std::size_t probes = stand_ins.runs("which").size();
    EXPECT_EQ(outcome(page.invoke("tts_speak", {{"text", "x"}, {"rate", "fast"}})),
              (json{{"error", "invalid args 'rate' for command 'tts_speak': expected a number"}}));
    EXPECT_EQ(stand_ins.runs("which").size(), probes);

    // Straight to the command: no "lang" gives no "-l" at all.
    EXPECT_EQ(outcome(page.invoke("tts_speak", {{"text", "plain"}})), nullptr);
    EXPECT_EQ(speech_runs(3), (Runs{{"-C"}, {"-C"}, {"-r", "0", "--", "plain"}}));
}

TEST_F(SpeechTest, WithoutTheSpeechProgramThereIsNoPongAndNothingIsStarted) {
    // "which" finds no speech program, so the one on PATH is never used.
    stand_ins.add_recorder("which", "", 1);
    stand_ins.add_recorder("spd-say");
    start();
    EXPECT_EQ(outcome(page.run(ping())), "no pong");
    EXPECT_EQ(outcome(page.invoke("tts_available", json::object())), false);
    EXPECT_EQ(outcome(page.invoke("tts_speak", {{"text", "hello"}})),
              (json{{"error", "no tts backend"}}));
    EXPECT_EQ(outcome(page.invoke("tts_stop", json::object())), nullptr);
    ASSERT_EQ(outcome(page.run(post_message({{"type", "talvo.tts.speak"}, {"text", "hello"}}))),
              "posted");
    // One cached probe for the bridge and tts_available, one each for tts_speak and tts_stop;
    // the bridge gave the posted text to no command.
    EXPECT_EQ(stand_ins.runs("which").size(), 3u);
    for (const auto& run : stand_ins.runs("which")) {
        EXPECT_EQ(run, std::vector<std::string>{"spd-say"});
    }
    EXPECT_TRUE(stand_ins.runs("spd-say").empty());
}

}  // namespace

BED_TEST_MAIN()
