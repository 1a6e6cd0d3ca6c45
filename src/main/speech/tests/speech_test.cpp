#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "main/speech/speech.hpp"
#include "scratch/scoped_env.hpp"
#include "scratch/stand_in_path.hpp"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// ---- The rules of one text --------------------------------------------------------------------

struct RateCase {
    double rate;
    std::int32_t expected;
};

class SpeechRate : public testing::TestWithParam<RateCase> {};

// Runs the same two steps as a spoken text: the page's double is narrowed to a float, then
// clamped, scaled and rounded.
TEST_P(SpeechRate, FollowsThe32BitArithmetic) {
    EXPECT_EQ(speech_rate_percent(speech_rate_value(GetParam().rate)), GetParam().expected)
        << "rate " << GetParam().rate;
}

// The clamp comes before the scaling, so 0.05 is first raised to 0.1 and gives -90. The float
// nearest to 1.005 lies slightly below it, so the scaled value is about 0.4999995 and rounds to 0;
// exact decimal arithmetic would reach 0.5 and give 1.
INSTANTIATE_TEST_SUITE_P(Rates, SpeechRate,
                         testing::Values(RateCase{1.0, 0}, RateCase{0.5, -50},
                                         RateCase{0.125, -88},  // -87.5, away from zero
                                         RateCase{1.125, 13},   // 12.5, away from zero
                                         RateCase{0.0, -90}, RateCase{0.05, -90},
                                         RateCase{0.1, -90}, RateCase{-3.0, -90},
                                         RateCase{2.0, 100}, RateCase{5.0, 100},
                                         RateCase{1e300, 100},   // beyond float: infinity
                                         RateCase{-1e300, -90},  // beyond float: -infinity
                                         RateCase{1.5, 50}, RateCase{0.999, 0},
                                         RateCase{1.005, 0}));

// The 1.0f is what tts_speak puts in for a missing rate. "-r" is passed even then, while a missing
// language leaves out "-l" altogether.
TEST(SpeechRate, NotGivenIsTheNormalRate) {
    EXPECT_EQ(speak_arguments("hi", std::nullopt, 1.0f),
              (std::vector<std::string>{"-r", "0", "--", "hi"}));
}

struct LangCase {
    std::string lang;
    std::string expected;
};

class SpeechLanguage : public testing::TestWithParam<LangCase> {};

TEST_P(SpeechLanguage, IsThePartBeforeTheFirstSeparator) {
    EXPECT_EQ(speech_language(GetParam().lang), GetParam().expected);
}

// Whichever separator comes first ends the language, so "zh_Hant-TW" stops at the underscore.
// Without a separator the whole text stays, and a leading one leaves an empty language, not an
// error.
INSTANTIATE_TEST_SUITE_P(Languages, SpeechLanguage,
                         testing::Values(LangCase{"fa-IR", "fa"}, LangCase{"en_GB", "en"},
                                         LangCase{"fa", "fa"}, LangCase{"", ""}, LangCase{"-x", ""},
                                         LangCase{"_x", ""}, LangCase{"zh_Hant-TW", "zh"},
                                         LangCase{"sr-Latn_RS", "sr"}));

TEST(SpeechText, CutsAtScalarValuesNotBytes) {
    const std::string ascii401(401, 'a');
    EXPECT_EQ(cut_to_scalar_values(ascii401, TTS_MAX_CHARS), std::string(400, 'a'));
    std::string persian400;
    for (int i = 0; i < 400; ++i) {
        // The second byte has the continuation pattern 10xxxxxx, so only the first one counts: 400
        // letters are 800 bytes and still within the limit.
        persian400 += "\xd8\xb3";  // one Persian letter, two bytes
    }
    EXPECT_EQ(cut_to_scalar_values(persian400, TTS_MAX_CHARS), persian400);
    // The cut happens when a scalar value starts after the limit is used up, here at byte 800.
    // Text of exactly 400 values never reaches that point and comes back whole.
    EXPECT_EQ(cut_to_scalar_values(persian400 + "\xd8\xb3", TTS_MAX_CHARS), persian400);
    // A four-byte scalar value straddling the limit stays whole or goes whole.
    EXPECT_EQ(cut_to_scalar_values("ab\xf0\x9f\x98\x80"
                                   "c",
                                   3),
              "ab\xf0\x9f\x98\x80");
    // With a limit of 2 the lead byte at position 2 already finds the count full, so all four
    // bytes go. The "c" is a separate literal because it is a hex digit and would otherwise be
    // read as part of the \x80 escape.
    EXPECT_EQ(cut_to_scalar_values("ab\xf0\x9f\x98\x80"
                                   "c",
                                   2),
              "ab");
    EXPECT_EQ(cut_to_scalar_values("", 400), "");
}

// ---- The speech program, through recording stand-ins on PATH ----------------------------------

// Writes "which" and "spd-say" stand-ins into a private folder put first on PATH. Each run
// appends one line to the log: the program name and its arguments, each in brackets.
class SpeechProcesses : public testing::Test {
  protected:
    void SetUp() override {
        log_ = stand_ins_.dir() / "log";
        write_script("which", "printf '%s' which >> '" + log_.string() +
                                  "'\n"
                                  "printf '[%s]' \"$@\" >> '" +
                                  log_.string() +
                                  "'\n"
                                  "printf '\\n' >> '" +
                                  log_.string() +
                                  "'\n"
                                  "[ \"$1\" = spd-say ] && [ -x '" +
                                  (stand_ins_.dir() / "spd-say").string() + "' ]\n");
    }

    void write_script(const std::string& name, const std::string& body) {
        stand_ins_.add(name, body);
    }

    // The stop run sleeps a little, so that a speaking run that did not wait for it would be
    // logged between its two lines.
    void install_spd_say() {
        // The stop branch logs fixed words without the program name, so a stop can't be mistaken
        // for a speaking run. In the other branch printf repeats its format for each argument,
        // which puts every argument in its own brackets and shows where one ends.
        const std::string log = "'" + log_.string() + "'";
        write_script("spd-say",
                     "if [ \"$1\" = -C ]; then\n"
                     "  printf 'stop-begin\\n' >> " +
                         log +
                         "\n"
                         "  sleep 0.2\n"
                         "  printf 'stop-end\\n' >> " +
                         log +
                         "\n"
                         "  exit 0\n"
                         "fi\n"
                         "printf '%s' spd-say >> " +
                         log +
                         "\n"
                         "printf '[%s]' \"$@\" >> " +
                         log +
                         "\n"
                         "printf '\\n' >> " +
                         log + "\n");
    }

    // Gives an empty list when nothing has run yet, because the log file does not exist then.
    std::vector<std::string> log_lines() const {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // The speaking run is not waited for: wait here until it has logged.
    std::vector<std::string> log_lines_once_spoken(std::size_t speaking_runs) const {
        // The deadline keeps a speaking run that never logs from hanging the test. The lines found
        // so far are returned, and the caller's own checks then fail on them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            auto lines = log_lines();
            std::size_t spoken = 0;
            for (const auto& line : lines) {
                // The bracket is part of the prefix because the script writes the name and the
                // arguments in separate appends: a line holding only "spd-say" is not finished and
                // must not count.
                spoken += line.rfind("spd-say[", 0) == 0 ? 1 : 0;
            }
            if (spoken >= speaking_runs || std::chrono::steady_clock::now() > deadline) {
                return lines;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The stand-ins run only shell built-ins and "sleep" from the system folders.
    scratch::StandInPath stand_ins_{scratch::Search::then_system};
    fs::path log_;
};

// All four entry points probe for themselves here, since the fresh cache holds no answer yet.
// Stopping without an engine is silent, while speaking without one is an error.
TEST_F(SpeechProcesses, NoEngineWhenWhichFindsNothing) {
    TtsAvailableCache cache;
    EXPECT_FALSE(speech_engine());
    EXPECT_FALSE(tts_available(cache));
    tts_stop();
    auto spoken = tts_speak("hello", std::nullopt, std::nullopt);
    ASSERT_FALSE(spoken);
    EXPECT_EQ(spoken.error().message, "no tts backend");
    for (const auto& line : log_lines()) {
        EXPECT_EQ(line, "which[spd-say]");  // only probes ran
    }
}

TEST_F(SpeechProcesses, NoEngineWhenWhichItselfIsMissing) {
    fs::remove(stand_ins_.dir() / "which");
    const scratch::ScopedEnv path{"PATH", stand_ins_.dir().string()};  // nothing but the folder
    EXPECT_FALSE(speech_engine());
    auto spoken = tts_speak("hello", std::nullopt, std::nullopt);
    ASSERT_FALSE(spoken);
    EXPECT_EQ(spoken.error().message, "no tts backend");
}

// Each text gives four log lines: the probe, the two stop lines and the speaking run. The sleep
// inside the stop makes the order meaningful, and the dashed text must arrive as one argument
// after "--".
TEST_F(SpeechProcesses, StopRunsBeforeEveryTextAndDashTextStaysText) {
    install_spd_say();
    ASSERT_TRUE(tts_speak("-r 100 --help", std::nullopt, std::nullopt));
    // The speaking process is not waited for: let it log before the next text starts.
    ASSERT_EQ(log_lines_once_spoken(1).size(), 4u);
    ASSERT_TRUE(tts_speak("second", std::string("fa-IR"), 0.5));
    const auto lines = log_lines_once_spoken(2);
    const std::vector<std::string> expected{
        "which[spd-say]", "stop-begin", "stop-end", "spd-say[-r][0][--][-r 100 --help]",
        "which[spd-say]", "stop-begin", "stop-end", "spd-say[-r][-50][-l][fa][--][second]",
    };
    EXPECT_EQ(lines, expected);
}

struct SpeakCase {
    const char* name;
    std::optional<std::string> lang;
    std::optional<double> rate;
    std::string expected;  // the logged speaking run
};

// GoogleTest finds this overload by argument-dependent lookup and shows a case by its name instead
// of its raw bytes.
void PrintTo(const SpeakCase& c, std::ostream* out) {
    *out << c.name;
}

// SpeechProcesses already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SpeakArguments : public SpeechProcesses, public testing::WithParamInterface<SpeakCase> {};

TEST_P(SpeakArguments, ReachTheSpeechProgramAsAVector) {
    install_spd_say();
    const auto& c = GetParam();
    // The double space would not survive splitting by a shell, so finding it inside one pair of
    // brackets shows that the text travelled as a single argument.
    ASSERT_TRUE(tts_speak("salam  donya", c.lang, c.rate));
    const auto lines = log_lines_once_spoken(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.expected);
}

// An empty language is still a given one: "-l" is passed with an empty value, and "-IR" ends the
// same way because its separator comes first. The names become part of the test names, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakArguments,
    testing::Values(SpeakCase{"defaults", std::nullopt, std::nullopt,
                              "spd-say[-r][0][--][salam  donya]"},
                    SpeakCase{"slow", std::nullopt, 0.125, "spd-say[-r][-88][--][salam  donya]"},
                    SpeakCase{"fast", std::nullopt, 1.125, "spd-say[-r][13][--][salam  donya]"},
                    SpeakCase{"too_slow", std::nullopt, -1.0, "spd-say[-r][-90][--][salam  donya]"},
                    SpeakCase{"too_fast", std::nullopt, 5.0, "spd-say[-r][100][--][salam  donya]"},
                    SpeakCase{"region", std::string("en_GB"), std::nullopt,
                              "spd-say[-r][0][-l][en][--][salam  donya]"},
                    SpeakCase{"bare_language", std::string("fa"), 2.0,
                              "spd-say[-r][100][-l][fa][--][salam  donya]"},
                    SpeakCase{"empty_language", std::string(""), std::nullopt,
                              "spd-say[-r][0][-l][][--][salam  donya]"},
                    SpeakCase{"dash_language", std::string("-IR"), std::nullopt,
                              "spd-say[-r][0][-l][][--][salam  donya]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeechProcesses, LongTextIsCutAndBlankTextStartsNothing) {
    install_spd_say();
    // The last three bytes are the ideographic space U+3000, so blankness is not limited to ASCII.
    // Blank text succeeds after the probe but before the stop, so it does not interrupt speech
    // already under way.
    ASSERT_TRUE(tts_speak(" \n\t \xe3\x80\x80", std::nullopt, std::nullopt));
    EXPECT_EQ(log_lines(), std::vector<std::string>{"which[spd-say]"});

    ASSERT_TRUE(tts_speak(std::string(401, 'x'), std::nullopt, std::nullopt));
    const auto lines = log_lines_once_spoken(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "spd-say[-r][0][--][" + std::string(400, 'x') + "]");
}

// The blank test only decides whether to speak at all; the outer spaces of a text with content are
// passed on.
TEST_F(SpeechProcesses, TextIsCutButNotTrimmed) {
    install_spd_say();
    ASSERT_TRUE(tts_speak("  hi  ", std::nullopt, std::nullopt));
    const auto lines = log_lines_once_spoken(1);
    EXPECT_EQ(lines.back(), "spd-say[-r][0][--][  hi  ]");
}

TEST_F(SpeechProcesses, StopRunsOnlyWithAnEngine) {
    tts_stop();
    EXPECT_EQ(log_lines(), std::vector<std::string>{"which[spd-say]"});
    install_spd_say();
    // The stop is waited for, so both of its lines are in the log on return and no polling is
    // needed.
    tts_stop();
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"which[spd-say]", "which[spd-say]",
                                                     "stop-begin", "stop-end"}));
}

TEST_F(SpeechProcesses, AvailabilityIsProbedOnceWhileSpeakingProbesEveryTime) {
    // A cache of the test's own, because the process-wide one would carry its first answer into
    // other tests of the same process.
    TtsAvailableCache cache;
    EXPECT_FALSE(tts_available(cache));
    install_spd_say();
    EXPECT_FALSE(tts_available(cache));  // the first answer stays
    EXPECT_TRUE(speech_engine());
    // Speaking works although the cache still says unavailable: tts_speak asks speech_engine
    // afresh and does not look at the cache.
    ASSERT_TRUE(tts_speak("now", std::nullopt, std::nullopt));
    const auto lines = log_lines_once_spoken(1);
    EXPECT_EQ(lines.back(), "spd-say[-r][0][--][now]");

    TtsAvailableCache fresh;
    EXPECT_TRUE(tts_available(fresh));
    std::size_t probes = 0;
    for (const auto& line : log_lines()) {
        probes += line == "which[spd-say]" ? 1 : 0;
    }
    // The first cached answer, the engine check, the speak and the fresh cache; the second
    // answer of the first cache probed nothing.
    EXPECT_EQ(probes, 4u);
}

}  // namespace
}  // namespace talvo
