// The desktop bridge's speech protocol, run in WebKitGTK against a recording stand-in for the
// framework's invoke function.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bed/page_files.hpp"
#include "main/page_scripts/page_scripts.hpp"
#include "webview_harness.hpp"

namespace talvo {
namespace {

using nlohmann::json;
using testing_support::HarnessOptions;
using testing_support::json_quote;
using testing_support::WebViewHarness;

constexpr char kStart[] = "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2";

// Stands in for the framework's page interface and records its calls; the mode set before it
// says how tts_available answers.
constexpr char kRecordingInvoke[] = "bridge-speech/recording-invoke.js";

// The page collects pongs and sentinels so that the test can tell when queued messages are in.
constexpr char kPanelPage[] = "bridge-speech/panel.html";

class BridgeSpeech : public ::testing::Test {
  protected:
    void open(const std::string& mode) {
        ASSERT_TRUE(testing_support::ensure_gtk()) << "no display";
        HarnessOptions options;
        options.user_scripts = {"window.__TEST_TTS_MODE__ = " + json_quote(mode) + ";",
                                bed::page_file(kRecordingInvoke),
                                boot_variables_script(kStart, "fa")};
        harness_.reset();
        harness_ = std::make_unique<WebViewHarness>(std::move(options));
        sentinels_seen_ = 0;
        ASSERT_TRUE(harness_->load_html(bed::page_file(kPanelPage), kStart));
    }

    // A message posted by the page to itself: its origin is the page's own.
    void post(const json& data) {
        ASSERT_TRUE(harness_->evaluate("window.postMessage(" + data.dump() + ", '*'); 0").ok);
    }

    // A message event as another frame of `origin` would deliver it.
    void post_from(const std::string& origin, const json& data) {
        ASSERT_TRUE(harness_
                        ->evaluate("window.dispatchEvent(new MessageEvent('message', {data: " +
                                   data.dump() + ", origin: " + json_quote(origin) +
                                   ", source: window})); 0")
                        .ok);
    }

    // Two rounds of sentinel messages: everything posted before, and every pong those messages
    // queued once their probe answered, has been handled.
    void settle() {
        for (int round = 1; round <= 2; ++round) {
            ASSERT_TRUE(
                harness_->evaluate("window.postMessage({type: 'test.sentinel'}, '*'); 0").ok);
            ASSERT_TRUE(WebViewHarness::spin_until(
                [&] { return sentinels() >= sentinels_seen_ + 1; }, std::chrono::seconds(5)));
            ++sentinels_seen_;
        }
    }

    int sentinels() {
        auto value = harness_->evaluate_string("String(window.__sentinels)");
        return value ? std::stoi(*value) : -1;
    }

    json calls() {
        auto text = harness_->evaluate_string("JSON.stringify(window.__calls)");
        return text ? json::parse(*text) : json();
    }

    json calls_named(const std::string& name) {
        json found = json::array();
        for (const json& call : calls()) {
            if (call["name"] == name) {
                found.push_back(call);
            }
        }
        return found;
    }

    json pongs() {
        auto text = harness_->evaluate_string("JSON.stringify(window.__pongs)");
        return text ? json::parse(*text) : json();
    }

    std::unique_ptr<WebViewHarness> harness_;
    int sentinels_seen_ = 0;
};

TEST_F(BridgeSpeech, MarksTheDocumentAsDesktop) {
    open("true");
    EXPECT_EQ(harness_->evaluate_string("String(window.__TALVO_DESKTOP__) + ' ' + "
                                        "String(window.__TALVO_DESKTOP_BRIDGE_INSTALLED__) + ' ' + "
                                        "window.__TL_BOOT_LANG"),
              "true true fa");
}

TEST_F(BridgeSpeech, SpeaksTrimmedTextAfterOneProbe) {
    open("true");
    post({{"type", "talvo.tts.speak"},
          {"text", "  سلام دنیا \n"},
          {"lang", "fa-IR"},
          {"rate", 1.5}});
    post({{"type", "talvo.tts.speak"}, {"text", "second"}, {"lang", "en-US"}, {"rate", 0.5}});
    settle();
    EXPECT_EQ(calls_named("tts_available").size(), 1u);
    const json speaks = calls_named("tts_speak");
    ASSERT_EQ(speaks.size(), 2u) << calls().dump();
    EXPECT_EQ(speaks[0]["args"], json({{"text", "سلام دنیا"}, {"lang", "fa-IR"}, {"rate", 1.5}}));
    EXPECT_EQ(speaks[1]["args"], json({{"text", "second"}, {"lang", "en-US"}, {"rate", 0.5}}));
    EXPECT_TRUE(pongs().empty());  // a failing tts_speak is not reported
}

TEST_F(BridgeSpeech, RateAndLanguageRules) {
    open("true");
    struct Case {
        json rate;  // null: no field
        json lang;
        json want_rate;
        json want_lang;
    };
    const Case cases[] = {
        {0, "en", 1.0, "en"},
        {2.5, "en", 1.0, "en"},
        {"1.5", "en", 1.0, "en"},
        {2, "en", 2, "en"},
        {0.25, "en", 0.25, "en"},
        {-1, "en", 1.0, "en"},
        {nullptr, nullptr, 1.0, "fa-IR"},
        {1, "", 1, ""},
        {1, 7, 1, "fa-IR"},
    };
    for (const Case& c : cases) {
        json message = {{"type", "talvo.tts.speak"}, {"text", "x"}};
        if (!c.rate.is_null()) {
            message["rate"] = c.rate;
        }
        if (!c.lang.is_null()) {
            message["lang"] = c.lang;
        }
        post(message);
    }
    settle();
    const json speaks = calls_named("tts_speak");
    ASSERT_EQ(speaks.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(speaks[i]["args"]["rate"], cases[i].want_rate) << "case " << i;
        EXPECT_EQ(speaks[i]["args"]["lang"], cases[i].want_lang) << "case " << i;
    }
}

TEST_F(BridgeSpeech, TextIsCutAt400CodeUnitsThenTrimmed) {
    open("true");
    // 398 letters, two spaces, then 100 more letters: the cut falls after the spaces, so the
    // trim removes them; trimming first would keep all 500.
    const std::string long_text = std::string(398, 'a') + "  " + std::string(100, 'b');
    post({{"type", "talvo.tts.speak"}, {"text", long_text}});
    // 399 code units of astral characters: the cut may split a pair, and it counts code units.
    std::string astral;
    for (int i = 0; i < 250; ++i) {
        astral += "📡";  // two UTF-16 code units each
    }
    post({{"type", "talvo.tts.speak"}, {"text", astral}});
    post({{"type", "talvo.tts.speak"}, {"text", "   \n\t "}});
    post({{"type", "talvo.tts.speak"}, {"text", 42}});
    post({{"type", "talvo.tts.speak"}});
    settle();
    const json speaks = calls_named("tts_speak");
    ASSERT_EQ(speaks.size(), 2u) << calls().dump();
    EXPECT_EQ(speaks[0]["args"]["text"], std::string(398, 'a'));
    EXPECT_EQ(harness_->evaluate_string("String(__calls.filter(c => c.name === 'tts_speak')[1]"
                                        ".args.text.length)"),
              "400");
}

TEST_F(BridgeSpeech, EmptyTextStartsNoProbe) {
    open("true");
    post({{"type", "talvo.tts.speak"}, {"text", "    "}});
    settle();
    EXPECT_TRUE(calls().empty()) << calls().dump();
}

TEST_F(BridgeSpeech, PingGetsPongWhenAvailable) {
    open("true");
    post({{"type", "talvo.tts.ping"}});
    post({{"type", "talvo.tts.ping"}});
    settle();
    EXPECT_EQ(pongs(), json({"https://app.talvo.ir", "https://app.talvo.ir"}));
    EXPECT_EQ(calls_named("tts_available").size(), 1u);
}

TEST_F(BridgeSpeech, UnavailableSpeechStaysSilentForTheDocument) {
    for (const char* mode : {"false", "reject", "plain", "throw", "missing"}) {
        SCOPED_TRACE(mode);
        open(mode);
        post({{"type", "talvo.tts.ping"}});
        post({{"type", "talvo.tts.speak"}, {"text", "hello"}});
        post({{"type", "talvo.tts.stop"}});
        settle();
        post({{"type", "talvo.tts.ping"}});
        settle();
        EXPECT_TRUE(pongs().empty());
        EXPECT_TRUE(calls_named("tts_speak").empty());
        EXPECT_TRUE(calls_named("tts_stop").empty());
        EXPECT_LE(calls_named("tts_available").size(), 1u);
    }
}

TEST_F(BridgeSpeech, RequestsDuringTheFirstProbeCountAsUnavailable) {
    open("pending");
    post({{"type", "talvo.tts.ping"}});
    settle();
    // The probe is out: a stop sends nothing, a speak and a second ping are treated as
    // unavailable at once.
    post({{"type", "talvo.tts.stop"}});
    post({{"type", "talvo.tts.speak"}, {"text", "early"}});
    post({{"type", "talvo.tts.ping"}});
    settle();
    EXPECT_TRUE(pongs().empty());
    ASSERT_TRUE(harness_->evaluate("__resolveProbe(true); 0").ok);
    settle();
    EXPECT_EQ(pongs().size(), 1u);  // the first ping's answer
    post({{"type", "talvo.tts.speak"}, {"text", "late"}});
    post({{"type", "talvo.tts.stop"}});
    settle();
    json names = json::array();
    for (const json& call : calls()) {
        names.push_back(call["name"]);
    }
    EXPECT_EQ(names, json({"tts_available", "tts_speak", "tts_stop"}));
    EXPECT_EQ(calls_named("tts_speak")[0]["args"]["text"], "late");
    EXPECT_EQ(calls_named("tts_stop")[0]["args"], json::object());
}

TEST_F(BridgeSpeech, StopBeforeAnyProbeSendsNothing) {
    open("true");
    post({{"type", "talvo.tts.stop"}});
    settle();
    EXPECT_TRUE(calls().empty());
}

TEST_F(BridgeSpeech, OnlyTrustedOriginsAreHeard) {
    open("true");
    post({{"type", "talvo.tts.ping"}});  // probe once, from the page itself
    settle();
    struct Case {
        const char* origin;
        bool trusted;
    };
    const Case cases[] = {
        {"https://app.talvo.ir", true},
        {"https://talvo.ir", true},
        {"https://x.y.talvo.ir", true},
        {"http://play.talvo.ir:8080", true},
        {"http://localhost:3000", true},
        {"https://127.0.0.1", true},
        {"https://eviltalvo.ir", false},
        {"https://talvo.ir.evil.test", false},
        {"https://other.test", false},
        {"null", false},
        {"", false},
        {"https://[::1]", false},
    };
    for (const Case& c : cases) {
        post_from(c.origin,
                  {{"type", "talvo.tts.speak"}, {"text", std::string("from ") + c.origin}});
    }
    settle();
    json heard = json::array();
    for (const json& call : calls_named("tts_speak")) {
        heard.push_back(call["args"]["text"]);
    }
    json want = json::array();
    for (const Case& c : cases) {
        if (c.trusted) {
            want.push_back(std::string("from ") + c.origin);
        }
    }
    EXPECT_EQ(heard, want);
}

TEST_F(BridgeSpeech, UntrustedPingStartsNoProbe) {
    open("true");
    post_from("https://other.test", {{"type", "talvo.tts.ping"}});
    post_from("null", {{"type", "talvo.tts.ping"}});
    settle();
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(pongs().empty());
}

// A document with no site address (the offline page is one) has the opaque origin "null", which
// is the same as no other origin, its own messages' included.
TEST_F(BridgeSpeech, AnOpaqueOriginIsNotTrustedByItsOwnText) {
    open("true");
    ASSERT_TRUE(harness_->load_html(bed::page_file(kPanelPage), "about:blank"));
    ASSERT_EQ(harness_->evaluate_string("location.origin"), "null");
    post({{"type", "talvo.tts.ping"}});
    post({{"type", "talvo.tts.speak"}, {"text", "from nowhere"}});
    settle();
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(pongs().empty());
}

TEST_F(BridgeSpeech, IgnoresOtherMessages) {
    open("true");
    for (const char* data :
         {"null", "0", "'talvo.tts.ping'", "{}", "{type: 5}", "{type: 'talvo.tts.'}",
          "{type: 'talvo.tts.pause'}", "{type: 'TALVO.TTS.PING'}", "{type: 'x.talvo.tts.ping'}"}) {
        ASSERT_TRUE(harness_->evaluate(std::string("window.postMessage(") + data + ", '*'); 0").ok);
    }
    settle();
    EXPECT_TRUE(calls().empty()) << calls().dump();
}

TEST_F(BridgeSpeech, RunningTheScriptTwiceAddsNoSecondListener) {
    open("true");
    ASSERT_TRUE(harness_->evaluate(boot_variables_script(kStart, "en") + "\n0").ok);
    EXPECT_EQ(harness_->evaluate_string("window.__TL_BOOT_LANG"), "en");
    post({{"type", "talvo.tts.ping"}});
    post({{"type", "talvo.tts.speak"}, {"text", "once"}});
    settle();
    EXPECT_EQ(pongs().size(), 1u);
    EXPECT_EQ(calls_named("tts_speak").size(), 1u);
}

}  // namespace
}  // namespace talvo
