// Parts of the framework that need no display: versions, argument extraction and the framework's
// words, the invoke key and event names.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <stdexcept>

#include "desk/app/app.hpp"
#include "desk/app/channel.hpp"
#include "desk/app/event_hub.hpp"
#include "desk/app/invocation_impl.hpp"

namespace {

using desk::Json;
using desk::SemVer;

// Checks each field and then the way back to the same text. In "2.3.4-rc.0+x-y" the first hyphen
// opens the pre-release "rc.0", while the one after the plus sign belongs to the build "x-y".
// 18446744073709551615 is the largest unsigned 64-bit value and must still fit.
TEST(SemVer, ParsesAndPrints) {
    const std::pair<const char*, SemVer> cases[] = {
        {"1.0.0", {1, 0, 0, "", ""}},
        {"0.12.345", {0, 12, 345, "", ""}},
        {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
        {"1.0.0+build.7", {1, 0, 0, "", "build.7"}},
        {"2.3.4-rc.0+x-y", {2, 3, 4, "rc.0", "x-y"}},
        {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
    };
    for (const auto& [text, expected] : cases) {
        auto parsed = SemVer::parse(text);
        // An assertion that stops the test, because the lines below dereference the result.
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->major, expected.major) << text;
        EXPECT_EQ(parsed->minor, expected.minor) << text;
        EXPECT_EQ(parsed->patch, expected.patch) << text;
        EXPECT_EQ(parsed->pre_release, expected.pre_release) << text;
        EXPECT_EQ(parsed->build, expected.build) << text;
        EXPECT_EQ(parsed->to_string(), text);
    }
}

// Covers missing and extra parts, leading zeros (also in a numeric pre-release part such as "01"),
// empty parts, characters outside the allowed set and leading space. 18446744073709551616 is one
// above the 64-bit limit and has to be refused, not wrapped to 0.
TEST(SemVer, RejectsMalformedVersions) {
    for (const char* text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.0-", "1.0.0+",
                             "1.0.0-01", "1.0.0-a..b", "1.0.0-a_b", "a.b.c", "1.0.-1", " 1.0.0",
                             "18446744073709551616.0.0", "1.0.0-é"}) {
        EXPECT_FALSE(SemVer::parse(text)) << text;
    }
}

// Compares whole sentences, so any change of wording shows up here. argument_error takes the
// command first and the key second, although its sentence names the key first.
TEST(FrameworkWords, RefusalsNameTheCommand) {
    EXPECT_EQ(desk::access_refusal("talvo_x"),
              "command talvo_x not allowed on this window or page");
    EXPECT_EQ(desk::not_found_refusal("yelt_devtools"), "command yelt_devtools not found");
    EXPECT_EQ(desk::argument_error("cmd", "label", "expected a string"),
              "invalid args 'label' for command 'cmd': expected a string");
}

// Runs the extractor chosen by `kind` on a detached call and turns its result into Json, so that
// one table can hold the expected values of extractors with different return types. A kind that
// matches no branch, such as "json", ends at the optional JSON extractor.
desk::Result<Json> extract(const std::string& kind, const Json& args) {
    auto call = desk::make_detached_invocation("cmd", args);
    auto wrap = [](auto result) -> desk::Result<Json> {
        if (!result) {
            return desk::unexpected(std::move(result).error());
        }
        if constexpr (requires { result->has_value(); }) {
            return *result ? Json(**result) : Json("<none>");
        } else {
            return Json(*result);
        }
    };
    if (kind == "string")
        return wrap(call.string_arg("v"));
    if (kind == "opt_string")
        return wrap(call.optional_string_arg("v"));
    if (kind == "number")
        return wrap(call.number_arg("v"));
    if (kind == "opt_number")
        return wrap(call.optional_number_arg("v"));
    if (kind == "u64")
        return wrap(call.optional_u64_arg("v"));
    if (kind == "bool")
        return wrap(call.optional_bool_arg("v"));
    if (kind == "required_bool")
        return wrap(call.bool_arg("v"));
    // Both bounds are included: 1 and 10.0 pass, 0 and 11 get the range text. -3 fails earlier, as
    // not being an unsigned integer.
    if (kind == "range")
        return wrap(call.arguments().u64_in("v", 1, 10));
    if (kind == "nested") {
        // A nested object is read with the same words, naming its own key.
        auto inner = call.arguments().object("v");
        // The failure is passed on with its own words, which name "v"; only errors inside the
        // object name "w".
        if (!inner) {
            return desk::unexpected(std::move(inner).error());
        }
        return wrap(inner->string("w"));
    }
    return wrap(call.optional_json_arg("v"));
}

TEST(Invocation, ArgumentExtraction) {
    // Most failures name the key "v". Arguments that are not an object at all have no key to
    // blame, so their error names "args" instead.
    const std::string prefix = "invalid args 'v' for command 'cmd': ";
    const std::string not_object =
        "invalid args 'args' for command 'cmd': arguments must be a JSON object";
    struct Case {
        std::string kind;
        Json args;
        std::optional<Json> value;  // nullopt: the error below
        std::string error;
    };
    const Case cases[] = {
        {"string", {{"v", "x"}}, Json("x"), ""},
        {"string", Json::object(), {}, prefix + "missing required key v"},
        {"string", {{"v", nullptr}}, {}, prefix + "missing required key v"},
        {"string", {{"v", 1}}, {}, prefix + "expected a string"},
        {"string", Json::array({1}), {}, not_object},
        {"string", "text", {}, not_object},
        {"string", nullptr, {}, not_object},
        {"opt_string", Json::object(), Json("<none>"), ""},
        {"opt_string", {{"v", true}}, {}, prefix + "expected a string"},
        {"number", {{"v", 2.5}}, Json(2.5), ""},
        {"number", {{"v", "2"}}, {}, prefix + "expected a number"},
        {"number", Json::object(), {}, prefix + "missing required key v"},
        {"opt_number", {{"v", nullptr}}, Json("<none>"), ""},
        {"u64", {{"v", 18446744073709551615ull}}, Json(18446744073709551615ull), ""},
        {"u64", {{"v", 3.0}}, Json(3u), ""},
        {"u64", {{"v", -1}}, {}, prefix + "expected an unsigned 64-bit integer"},
        {"u64", {{"v", 1.5}}, {}, prefix + "expected an unsigned 64-bit integer"},
        {"u64", {{"v", 1e30}}, {}, prefix + "expected an unsigned 64-bit integer"},
        {"u64", {{"v", "1"}}, {}, prefix + "expected an unsigned 64-bit integer"},
        {"bool", {{"v", false}}, Json(false), ""},
        {"bool", {{"v", 0}}, {}, prefix + "expected a boolean"},
        {"required_bool", Json::object(), {}, prefix + "missing required key v"},
        {"range", {{"v", 1}}, Json(1u), ""},
        {"range", {{"v", 10.0}}, Json(10u), ""},
        {"range", {{"v", 0}}, {}, prefix + "expected 1 to 10"},
        {"range", {{"v", 11}}, {}, prefix + "expected 1 to 10"},
        {"range", {{"v", -3}}, {}, prefix + "expected an unsigned 64-bit integer"},
        {"nested", {{"v", {{"w", "in"}}}}, Json("in"), ""},
        {"nested",
         {{"v", {{"w", 2}}}},
         {},
         "invalid args 'w' for command 'cmd': expected a string"},
        {"nested",
         {{"v", {{"x", "in"}}}},
         {},
         "invalid args 'w' for command 'cmd': missing required key w"},
        {"nested", {{"v", {1, 2}}}, {}, prefix + "expected an object"},
        {"nested", Json::object(), {}, prefix + "missing required key v"},
        {"json", {{"v", {{"deep", {1, 2}}}}}, Json{{"deep", {1, 2}}}, ""},
        {"json", 5, {}, not_object},
    };
    for (const auto& c : cases) {
        auto got = extract(c.kind, c.args);
        if (c.value) {
            // The message is streamed only when the assertion fails, so error() is not read from a
            // successful result.
            ASSERT_TRUE(got) << c.kind << " " << c.args << ": " << got.error().message;
            EXPECT_EQ(*got, *c.value) << c.kind << " " << c.args;
        } else {
            ASSERT_FALSE(got) << c.kind << " " << c.args;
            EXPECT_EQ(got.error().message, c.error) << c.kind << " " << c.args;
        }
    }
}

// Tries both orders, resolve then reject and the reverse; the later answer must leave no trace. In
// the recorded text a leading "o" marks a resolved call followed by its JSON, and "e" a rejected
// one followed by its plain words.
TEST(Invocation, FirstAnswerWins) {
    auto call = desk::make_detached_invocation("cmd", Json::object());
    EXPECT_FALSE(call.answered());
    call.resolve(Json{{"a", "\xff"}});  // invalid UTF-8 is replaced, not a crash
    call.reject("late");
    EXPECT_TRUE(call.answered());
    EXPECT_EQ(desk::recorded_answer(call), "o{\"a\":\"\\ufffd\"}");
    auto other = desk::make_detached_invocation("cmd", Json::object());
    other.reject("plain");
    other.resolve(1);
    EXPECT_EQ(desk::recorded_answer(other), "eplain");
}

// Every body form answers the page; a throwing body gives the fixed fault text, never its own.
TEST(Invocation, RunCommandAnswersEveryBody) {
    // The bodies have different types, so each case wraps its own run_command call in a function
    // of one common type.
    struct Case {
        std::string name;
        std::function<void(const desk::Invocation&)> run;
        std::string answer;
    };
    // A Result<void> that succeeds answers null. Errors may be the framework's own type or a bare
    // string, and both reach the page as their words alone. A body that returns nothing has to
    // answer by itself.
    const Case cases[] = {
        {"value",
         [](const auto& call) {
             desk::run_command(call, [](const auto&) { return desk::Result<int>(7); });
         },
         "o7"},
        {"void",
         [](const auto& call) {
             desk::run_command(call, [](const auto&) { return desk::Result<void>(); });
         },
         "onull"},
        {"error",
         [](const auto& call) {
             desk::run_command(call,
                               [](const auto&) { return desk::Result<int>(desk::fail("no")); });
         },
         "eno"},
        {"message error",
         [](const auto& call) {
             desk::run_command(call, [](const auto&) {
                 return desk::Result<int, std::string>(desk::unexpected(std::string("words")));
             });
         },
         "ewords"},
        {"answers itself",
         [](const auto& call) {
             desk::run_command(call, [](const auto& c) { c.resolve("self"); });
         },
         "o\"self\""},
        {"throws",
         [](const auto& call) {
             desk::run_command(call, [](const auto&) -> desk::Result<int> {
                 throw std::runtime_error("secret detail");
             });
         },
         "ecommand ended abnormally"},
        {"throws after answering",
         [](const auto& call) {
             desk::run_command(call, [](const auto& c) {
                 c.resolve(1);
                 // An int, not a std::exception, so the catch must take any type. The call was
                 // already resolved with 1, and the fault text must not replace that.
                 throw 5;
             });
         },
         "o1"},
    };
    for (const auto& c : cases) {
        // A fresh call for each case, since a call keeps its first answer.
        auto call = desk::make_detached_invocation("cmd", Json::object());
        c.run(call);
        EXPECT_EQ(desk::recorded_answer(call), c.answer) << c.name;
    }
}

// A key is 64 lowercase hex digits, which is room for 32 bytes. The set drops duplicates, so its
// size stays 8 only if all eight keys differ.
TEST(Channel, InvokeKeyIsFreshHexAndComparedWhole) {
    std::set<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        auto key = desk::channel::make_invoke_key();
        EXPECT_EQ(key.size(), 64u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 8u);
    const std::string key = *keys.begin();
    EXPECT_TRUE(desk::channel::key_matches(key, key));
    // A key cut to 63 characters and one extended to 65 must both fail: sharing a beginning is not
    // enough.
    EXPECT_FALSE(desk::channel::key_matches(key, key.substr(0, 63)));
    EXPECT_FALSE(desk::channel::key_matches(key, key + "0"));
    EXPECT_FALSE(desk::channel::key_matches(key, ""));
    EXPECT_FALSE(desk::channel::key_matches("", ""));
    std::string flipped = key;
    // Swaps one digit for another that surely differs, keeping the length and the hex alphabet.
    // Position 40 lies well inside the key, so a comparison that stopped early would be noticed.
    flipped[40] = flipped[40] == 'a' ? 'b' : 'a';
    EXPECT_FALSE(desk::channel::key_matches(key, flipped));
}

// Lone surrogate escapes, as JSON.stringify writes them, become U+FFFD; pairs, escaped
// backslashes and texts outside strings stay as they are.
TEST(Channel, LoneSurrogateEscapesBecomeReplacementCharacters) {
    struct Case {
        std::string text;
        // nullopt means that the text needed no repair, which is different from returning an equal
        // copy.
        std::optional<std::string> repaired;
    };
    const std::vector<Case> cases = {
        {R"({"a":"\ud800"})", R"({"a":"\ufffd"})"},
        {R"(["x\udc00y","\ud83d"])", R"(["x\ufffdy","\ufffd"])"},
        {R"(["\ud83d\ude00"])", std::nullopt},
        {R"(["\\ud800"])", std::nullopt},
        {R"(["\"\ud800"])", R"(["\"\ufffd"])"},
        {R"(["\ud800\ud800\udc00"])", R"(["\ufffd\ud800\udc00"])"},
        {R"({"k":1})", std::nullopt},
        {R"(["\ud80"])", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desk::channel::replace_lone_surrogates(c.text), c.repaired) << c.text;
    }
}

// Besides letters and digits the accepted samples use colon, slash, underscore and hyphen. Dot,
// space, question mark, newline and the non-ASCII letter (bytes c3 a9) are refused, as is a name
// without characters.
TEST(Events, NamesAreLettersDigitsAndFewMarks) {
    for (const char* ok : {"a", "talvo://update-progress", "A_b-c/d:9"}) {
        EXPECT_TRUE(desk::events::valid_event_name(ok)) << ok;
    }
    for (const char* bad : {"", "with space", "dot.ted", "q?", "\xc3\xa9", "a\nb"}) {
        EXPECT_FALSE(desk::events::valid_event_name(bad)) << bad;
    }
}

}  // namespace
