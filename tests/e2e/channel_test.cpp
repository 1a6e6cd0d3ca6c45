// The road of one command through the real binary: pages on the bed's portal call the shell's
// commands through window.__DESK__ and report what came back. The access check admits only the
// granted window labels and page origins, the dispatcher matches names exactly, and no frame
// has a raw channel to the shell.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

#include "bed/main.hpp"
#include "bed/page_files.hpp"
#include "bed/paths.hpp"
#include "bed/wait.hpp"
#include "bed/x11.hpp"
#include "e2e.hpp"

namespace {

using namespace e2e;

// The path alone: the program adds a query of its own when it loads the panel, as the page address
// in the first test shows, and a page served under this path still answers.
const std::string kPanelPath = "/app/skyfold";
// The text of talvo_app_ready itself, given after the access check has let the call through. It
// differs from the text of refused(), so a test can tell which of the two stages said no.
const std::string kReadyRefusal = "ready: not the application's own page";

// Page side: run({key, name, args} | {key, listen}) calls one after the other and gives an
// object of outcomes: {"ok": value} or {"error": message, "type": typeof message}.
std::string calls_runner() {
    // The script goes in front of the code that calls run or runAtOnce, since both come from this
    // one file.
    return bed::page_file("channel/calls-runner.js");
}

// The entry has no "args" key at all, which is a different case from an "args" of null: the tests
// send both.
json call(const std::string& key, const std::string& name) {
    return {{"key", key}, {"name", name}};
}
// The braces at the call decide the JSON type: {{"op", 5}} becomes an object because its element
// is a pair that starts with a string, while {1, 2} becomes an array. Tests of wrongly shaped
// arguments depend on this.
json call(const std::string& key, const std::string& name, json args) {
    return {{"key", key}, {"name", name}, {"args", std::move(args)}};
}
// An entry with "listen" in place of "name" subscribes to an event. A function cannot travel in
// JSON, so the tests expect the word "function" as the value when it succeeds.
json listen_call(const std::string& key, const std::string& event) {
    return {{"key", key}, {"listen", event}};
}

// A command that gives nothing back is expected as resolved(nullptr), that is {"ok": null}.
// Comparisons are of the whole object, so an outcome with a further key does not match.
json resolved(json value) {
    return {{"ok", std::move(value)}};
}
// The type is part of the expectation: the page must receive a plain string, and an Error object
// with the same message would not match.
json rejected(const std::string& message) {
    return {{"error", message}, {"type", "string"}};
}
// The access check's answer. It comes before the lookup of the command, so a name that does not
// exist, such as nosuch.command, gets this text and not that of not_found().
json refused(const std::string& name) {
    return rejected("command " + name + " not allowed on this window or page");
}
// The dispatcher's answer to a name that passed the access check but has no command behind it.
json not_found(const std::string& name) {
    return rejected("command " + name + " not found");
}

// A page script that runs `calls` and reports their outcomes as {tag: outcomes}.
std::string calls_script(const std::string& tag, const json& calls) {
    return calls_runner() + "run(" + calls.dump() + ").then((outcomes) => report({" +
           json(tag).dump() + ": outcomes}));";
}

// A page script that only sends the window to `address`.
std::string navigate_script(const std::string& address) {
    return "location.href = " + json(address).dump() + ";";
}

// LC_ALL and LC_MESSAGES outrank LANG in the POSIX locale order, so they are given no value here;
// otherwise a setting from the tester's own shell could win over LANG.
std::vector<bed::EnvChange> english() {
    return {{"LANG", "en_US.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}};
}

// Every key of `expected` has that outcome in `outcomes`.
void expect_outcomes(const json& outcomes, const json& expected) {
    // The check goes one way: further keys in `outcomes`, such as "page", are ignored. A missing
    // key reads as null and fails, because even a command without a result is expected as {"ok":
    // null}.
    for (const auto& [key, outcome] : expected.items()) {
        EXPECT_EQ(outcomes.value(key, json()), outcome) << "call " << key;
    }
}

// The argument vector of a process, or nothing once it is gone.
std::optional<std::vector<std::string>> command_line(pid_t pid) {
    // The kernel gives the arguments with a NUL after each one. A zombie still has this file but
    // it reads as empty, so the result is then an empty vector and not nothing.
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::string> args;
    // The text "prog\0addr\0" gives two entries: after the last NUL getline finds nothing more to
    // read and fails, so no empty third entry appears. An empty argument in the middle is kept.
    for (std::string arg; std::getline(in, arg, '\0');) {
        args.push_back(arg);
    }
    return args;
}

std::optional<pid_t> parent_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. If the process is gone the stream gives no characters, the string is empty, and
    // the search for ')' below returns nothing.
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (comm) state ppid ...": comm may hold anything, so read after the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    // For "42 (a) b) S 7 ..." the rest is " S 7 ...": the extraction skips the blank, reads "S" as
    // the state and then 7 as the parent.
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    if (!(rest >> state >> ppid)) {
        return std::nullopt;
    }
    return ppid;
}

// Direct children of `parent` that run the product binary.
std::vector<pid_t> product_children(pid_t parent) {
    // Children are found by walking /proc and comparing the executable and the parent, so helper
    // processes that run some other binary are not counted.
    std::vector<pid_t> found;
    std::error_code error;
    // The exe links in /proc hold resolved paths, so the product's path is resolved too before the
    // two are compared. If that fails the path is empty, no process matches and the result is
    // empty.
    const auto product = std::filesystem::canonical(bed::product_binary(), error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        // Process folders have names made of digits; the others, such as "self", must be skipped
        // before std::stoi, which would throw on them.
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const pid_t pid = std::stoi(name);
        // A process can end during the walk, and the links of other users' processes may be
        // unreadable. Either gives an error here and the entry is passed over.
        std::error_code gone;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", gone);
        // parent_of gives an optional; an empty one is unequal to every pid, so a process that
        // vanished after its link was read is skipped too.
        if (gone || exe != product || parent_of(pid) != parent) {
            continue;
        }
        found.push_back(pid);
    }
    return found;
}

// Shared ground of the tests here: a freshly reset portal, and a program that does not start until
// run_panel has served the panel page. Pages that the panel leads to must be served before
// run_panel is called, because the panel script runs at once.
class ChannelTest : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a portal
    // that could not be reset.
    void SetUp() override { ASSERT_TRUE(portal.reset()); }

    // Serves the panel page with `main_script`, starts the program and waits for the report
    // tagged `tag`; its value, or nothing (with a failure recorded).
    std::optional<json> run_panel(const std::string& main_script, const std::string& tag) {
        // The checks are EXPECT and not ASSERT because the ASSERT macros need a function that
        // returns void. The callers assert on the returned optional instead, which ends the test
        // there.
        EXPECT_TRUE(serve_report_page(portal, kPanelPath, main_script));
        program = std::make_unique<bed::Program>(std::vector<std::string>{}, english());
        EXPECT_TRUE(program->started()) << program->start_error();
        // The tag may come from a page other than the panel: the origin tests serve a panel that
        // merely navigates and wait here for the report of the page it leads to.
        const auto report = wait_report_with(portal, tag, 30s);
        EXPECT_TRUE(report) << "no report " << tag << "; stderr:\n" << program->stderr_text();
        if (!report) {
            return std::nullopt;
        }
        return (*report)[tag];
    }

    bed::Portal portal;
    // Null until run_panel has started it, so its pid and stderr may be read only afterwards.
    // Declared after `portal`, it is destroyed before it.
    std::unique_ptr<bed::Program> program;
};

TEST_F(ChannelTest, MainWindowOnThePanelPageReachesTheOwnPageCommands) {
    const json calls = json::array({
        call("ready", "talvo_app_ready"),
        call("gate_open", "talvo_gate_open"),
        call("gate_show", "talvo_gate_show", json::object()),
        // No page arguments to extract: whatever the page passes is ignored.
        call("ready_extra_keys", "talvo_app_ready", {{"op", 5}, {"nested", {{"a", {1, nullptr}}}}}),
        call("ready_array", "talvo_app_ready", {1, 2}),
        call("ready_number", "talvo_app_ready", 7),
        call("ready_null", "talvo_app_ready", nullptr),
        call("ready_string", "talvo_app_ready", "text"),
    });
    const auto outcomes = run_panel(calls_script("main", calls), "main");
    ASSERT_TRUE(outcomes);
    EXPECT_EQ((*outcomes)["page"], "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2");
    // The expectations come from the list of calls itself, so a call added above is checked
    // without a second list to keep in step.
    for (const auto& entry : calls) {
        const std::string key = entry["key"];
        EXPECT_EQ((*outcomes)[key], resolved(nullptr)) << key;
    }
}

// These names are in the access table but have no command behind them. Getting not_found and not
// the refusal shows that the two stages are separate and that the access check comes first.
TEST_F(ChannelTest, PermissionOnlyNamesAreAdmittedAndThenNotFound) {
    const json calls =
        json::array({call("yelt_devtools", "yelt_devtools"),
                     call("yelt_private_window", "yelt_private_window", {{"label", "x"}}),
                     call("yelt_set_options", "yelt_set_options", json::object())});
    const auto outcomes = run_panel(calls_script("main", calls), "main");
    ASSERT_TRUE(outcomes);
    for (const char* name : {"yelt_devtools", "yelt_private_window", "yelt_set_options"}) {
        EXPECT_EQ((*outcomes)[name], not_found(name));
    }
}

TEST_F(ChannelTest, NamesOutsideTheAllowedTableGetTheAccessRefusal) {
    // Together these rule out prefix matching, case folding, trimming and C-string comparison. The
    // lengths of the two names with a NUL are explicit for that reason: "talvo_app_ready" has 15
    // bytes, so 16 takes in the NUL and 17 the x after it.
    const std::vector<std::string> names = {
        "talvo_app_readyy",  // one byte more
        "Talvo_app_ready",   // letter case
        "TALVO_APP_READY",
        "talvo_app_ready ",  // trailing blank
        " talvo_app_ready",
        "talvo_gate",  // a proper prefix of talvo_gate_open
        "talvo_app_read",
        "",
        "yelt_devtool",
        "window.set_size",  // a framework command outside the default sets
        "window.create",
        "nosuch.command",
        "event.listen ",
        std::string(1000, 'a'),
        "talvo_app_ready\u00e9",
        std::string("talvo_app_ready\0", 16),  // a NUL does not end the name
        std::string("talvo_app_ready\0x", 17),
    };
    json calls = json::array();
    // Keys are made from the index, since the names themselves include an empty one and one of
    // 1,000 bytes; the same index finds the expected name again below.
    for (std::size_t i = 0; i < names.size(); ++i) {
        calls.push_back(call("name" + std::to_string(i), names[i], json::object()));
    }
    // The refusals leave the channel working.
    calls.push_back(call("after", "talvo_app_ready"));
    const auto outcomes = run_panel(calls_script("main", calls), "main");
    ASSERT_TRUE(outcomes);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The refusal must repeat the name exactly as sent, blanks, NUL and full length included,
        // so a name that was cut or normalised on the way would fail here.
        EXPECT_EQ((*outcomes)["name" + std::to_string(i)], refused(names[i]))
            << "name '" << names[i] << "'";
    }
    EXPECT_EQ((*outcomes)["after"], resolved(nullptr));
}

TEST_F(ChannelTest, ArgumentErrorsNameTheArgumentAndTheCommand) {
    const std::string ctl = "talvo_window_ctl";
    const json calls = json::array({
        call("ctl_no_op", ctl, json::object()),
        call("ctl_no_args", ctl),
        call("ctl_null_op", ctl, {{"op", nullptr}}),
        call("ctl_number_op", ctl, {{"op", 5}}),
        call("ctl_bad_width", ctl, {{"op", "size"}, {"width", "wide"}}),
        call("ctl_bad_height", ctl, {{"op", "size"}, {"width", 800}, {"height", true}}),
        call("ctl_array", ctl, {"close"}),
        call("ctl_string", ctl, "close"),
        call("open_app_no_url", "talvo_open_app_window", json::object()),
        call("open_app_url_object", "talvo_open_app_window", {{"url", {{"href", "x"}}}}),
        call("speak_number_text", "tts_speak", {{"text", 5}}),
        call("open_no_url", "talvo_open_window", {{"label", "private-1"}}),
        // The window is still there after all of them: nothing of a body ran.
        call("after", "talvo_app_ready"),
    });
    const auto outcomes = run_panel(calls_script("main", calls), "main");
    ASSERT_TRUE(outcomes);
    // When the arguments as a whole are not an object, the message names 'args' in place of a
    // single argument.
    auto invalid = [](const std::string& arg, const std::string& command,
                      const std::string& reason) {
        return rejected("invalid args '" + arg + "' for command '" + command + "': " + reason);
    };
    // A missing "op", a null one and no arguments at all give the same message. Arguments are
    // checked in turn: with a good op the complaint moves to width, and with width 800 also good
    // it moves to height.
    expect_outcomes(
        *outcomes,
        {{"ctl_no_op", invalid("op", ctl, "missing required key op")},
         {"ctl_no_args", invalid("op", ctl, "missing required key op")},
         {"ctl_null_op", invalid("op", ctl, "missing required key op")},
         {"ctl_number_op", invalid("op", ctl, "expected a string")},
         {"ctl_bad_width", invalid("width", ctl, "expected a number")},
         {"ctl_bad_height", invalid("height", ctl, "expected a number")},
         {"ctl_array", invalid("args", ctl, "arguments must be a JSON object")},
         {"ctl_string", invalid("args", ctl, "arguments must be a JSON object")},
         {"open_app_no_url", invalid("url", "talvo_open_app_window", "missing required key url")},
         {"open_app_url_object", invalid("url", "talvo_open_app_window", "expected a string")},
         {"speak_number_text", invalid("text", "tts_speak", "expected a string")},
         {"open_no_url", invalid("url", "talvo_open_window", "missing required key url")},
         {"after", resolved(nullptr)}});
}

TEST_F(ChannelTest, HugeAndDeepArgumentsLeaveTheChannelWorking) {
    // Built in the page: a 4 MiB string and arrays nested 20,000 deep (well within what the page's
    // JSON.stringify takes).
    const std::string body = calls_runner() + R"JS(
const huge = "x".repeat(4 * 1024 * 1024);
let deep = [];
for (let i = 0; i < 20000; i++) deep = [deep];
run([
  { key: "huge_ready", name: "talvo_app_ready", args: { text: huge } },
  { key: "huge_speak", name: "tts_speak", args: { text: 5, lang: huge } },
  { key: "huge_name", name: huge, args: {} },
  { key: "deep_ready", name: "talvo_app_ready", args: { a: deep } },
  { key: "deep_ctl", name: "talvo_window_ctl", args: { op: deep } },
  { key: "deep_unknown", name: "yelt_set_options", args: deep },
  { key: "after", name: "talvo_app_ready" },
]).then((outcomes) => {
  // The refusal names the command: check it without sending 4 MiB back.
  const named = outcomes.huge_name.error === "command " + huge + " not allowed on this window or page";
  outcomes.huge_name = named ? "refused by name" : outcomes.huge_name;
  report({ main: outcomes });
});
)JS";
    const auto outcomes = run_panel(body, "main");
    ASSERT_TRUE(outcomes);
    // huge_speak fails on its number text, so nothing is spoken. deep_unknown passes a bare array,
    // yet the answer is that the command is not found: the lookup comes before the arguments are
    // examined.
    expect_outcomes(
        *outcomes,
        {{"huge_ready", resolved(nullptr)},
         {"huge_speak", rejected("invalid args 'text' for command 'tts_speak': expected a string")},
         {"huge_name", "refused by name"},
         {"deep_ready", resolved(nullptr)},
         {"deep_ctl",
          rejected("invalid args 'op' for command 'talvo_window_ctl': expected a string")},
         {"deep_unknown", not_found("yelt_set_options")},
         {"after", resolved(nullptr)}});
    EXPECT_TRUE(program->running());
}

// Calls made without waiting travel and come back together: across several batches, every one
// of them still gets its own answer, whatever the others' outcomes.
TEST_F(ChannelTest, CallsMadeAtOnceEachGetTheirOwnAnswer) {
    const std::string ctl = "talvo_window_ctl";
    // One round of seven calls with different kinds of answer, so an answer delivered to the wrong
    // call would usually show. Here event.listen is called as a plain command with handler 7 and
    // answers that number, unlike the "function" of listen_call.
    const json calls = json::array({
        call("ready", "talvo_app_ready"),
        call("refused", "talvo_app_readyy", json::object()),
        call("nul_name", std::string("talvo_app_ready\0", 16), json::object()),
        call("not_found", "yelt_devtools"),
        call("bad_args", ctl, json::object()),
        call("listen", "event.listen", {{"event", "burst"}, {"handler", 7}}),
        call("unicode", "talvo_app_ready", {{"text", "\u00e9\u062f\U0001F600"}}),
    });
    const int rounds = 300;  // 2,100 calls
    // The outcomes come back under the keys of a single round, with `differing` beside them; that
    // list must be empty for the test to pass.
    const auto outcomes =
        run_panel(calls_runner() + "runAtOnce(" + calls.dump() + ", " + std::to_string(rounds) +
                      ").then((outcomes) => report({main: outcomes}));",
                  "main");
    ASSERT_TRUE(outcomes);
    expect_outcomes(
        *outcomes,
        {{"ready", resolved(nullptr)},
         {"refused", refused("talvo_app_readyy")},
         {"nul_name", refused(std::string("talvo_app_ready\0", 16))},
         {"not_found", not_found("yelt_devtools")},
         {"bad_args", rejected("invalid args 'op' for command 'talvo_window_ctl': missing "
                               "required key op")},
         {"listen", resolved(7)},
         {"unicode", resolved(nullptr)},
         {"differing", json::array()}});
    EXPECT_TRUE(program->running());
}

// The main window leaves the panel for another page; that page calls and reports.
struct OriginCase {
    std::string name;
    std::string address;      // where the panel page sends the window
    std::string page;         // location.href there
    std::string report_path;  // path of that page on the portal
    // How far a call gets: stopped by the access check, let through but refused by talvo_app_ready
    // itself, or answered as the application's own page.
    enum class Outcome { Refused, AdmittedNotOwnPage, OwnPage } outcome;
    // GoogleTest finds this by argument-dependent lookup and prints the address as the parameter's
    // value, in place of a dump of its bytes.
    friend void PrintTo(const OriginCase& c, std::ostream* out) { *out << c.address; }
};

// ChannelTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second testing::Test base.
class ChannelOriginTest : public ChannelTest, public testing::WithParamInterface<OriginCase> {};

TEST_P(ChannelOriginTest, OnlyHttpsOnTheDefaultPortBelowTheDomainIsAdmitted) {
    const auto& c = GetParam();
    // Three calls that part the outcomes: "ready" depends on the own-page check, "yelt" shows
    // whether the access check was passed, and "listen" shows that events follow the same check as
    // commands.
    const json calls = json::array({call("ready", "talvo_app_ready"), call("yelt", "yelt_devtools"),
                                    listen_call("listen", "talvo://update-progress")});
    // No host is given, so the same call serves the page for whichever host the case uses.
    ASSERT_TRUE(serve_report_page(portal, c.report_path, calls_script("moved", calls)));
    const auto outcomes = run_panel(navigate_script(c.address), "moved");
    ASSERT_TRUE(outcomes);
    EXPECT_EQ((*outcomes)["page"], c.page);
    switch (c.outcome) {
        case OriginCase::Outcome::Refused:
            expect_outcomes(*outcomes, {{"ready", refused("talvo_app_ready")},
                                        {"yelt", refused("yelt_devtools")},
                                        {"listen", refused("event.listen")}});
            break;
        case OriginCase::Outcome::AdmittedNotOwnPage:
            expect_outcomes(*outcomes, {{"ready", rejected(kReadyRefusal)},
                                        {"yelt", not_found("yelt_devtools")},
                                        {"listen", resolved("function")}});
            break;
        case OriginCase::Outcome::OwnPage:
            expect_outcomes(*outcomes, {{"ready", resolved(nullptr)},
                                        {"yelt", not_found("yelt_devtools")},
                                        {"listen", resolved("function")}});
            break;
    }
}

using Outcome = OriginCase::Outcome;

// The cases vary scheme, port and host. The domain itself is refused while hosts one and two
// labels below it are admitted, and being admitted does not make a page the application's own:
// play.talvo.ir may call, but talvo_app_ready still says no.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelOriginTest,
    testing::Values(
        OriginCase{"HttpOnThePortalHost", "http://app.talvo.ir/e2e/http",
                   "http://app.talvo.ir/e2e/http", "/e2e/http", Outcome::Refused},
        OriginCase{"Port8443", "https://app.talvo.ir:8443/e2e/port",
                   "https://app.talvo.ir:8443/e2e/port", "/e2e/port", Outcome::Refused},
        OriginCase{"BareDomain", "https://talvo.ir/e2e/bare", "https://talvo.ir/e2e/bare",
                   "/e2e/bare", Outcome::Refused},
        OriginCase{"OtherDomain", "https://other.test/e2e/other", "https://other.test/e2e/other",
                   "/e2e/other", Outcome::Refused},
        OriginCase{"TwoLabelsBelowTheDomain", "https://x.y.talvo.ir/e2e/sub",
                   "https://x.y.talvo.ir/e2e/sub", "/e2e/sub", Outcome::AdmittedNotOwnPage},
        OriginCase{"ServiceHost", "https://play.talvo.ir/e2e/play",
                   "https://play.talvo.ir/e2e/play", "/e2e/play", Outcome::AdmittedNotOwnPage},
        // The parser drops the default port; the own-page check ignores the path.
        OriginCase{"ExplicitDefaultPort", "https://APP.talvo.ir:443/app/other?q=1",
                   "https://app.talvo.ir/app/other?q=1", "/app/other", Outcome::OwnPage}),
    [](const auto& info) { return info.param.name; });

// A further window opened by the panel page with talvo_open_window.
struct LabelCase {
    std::string name;
    std::optional<std::string> label;  // none: the command's default label
    // Whether the calls of the new window are admitted. Opening it succeeds in all the cases,
    // whatever the label.
    bool admitted;
    friend void PrintTo(const LabelCase& c, std::ostream* out) {
        *out << (c.label ? *c.label : "(default)");
    }
};

class ChannelLabelTest : public ChannelTest, public testing::WithParamInterface<LabelCase> {};

TEST_P(ChannelLabelTest, FurtherWindowsHaveCommandsOnlyUnderAGrantedLabel) {
    const auto& c = GetParam();
    const json further_calls =
        json::array({call("ready", "talvo_app_ready"), call("gate", "talvo_gate_show"),
                     call("yelt", "yelt_devtools"), call("tts", "tts_available"),
                     listen_call("listen", "talvo://update-progress")});
    ASSERT_TRUE(serve_report_page(portal, "/app/battle", calls_script("further", further_calls)));
    json args = {{"url", "https://app.talvo.ir/app/battle"}, {"title", "further"}};
    // With no label the key is left out altogether, so the command falls back to its default
    // label.
    if (c.label) {
        args["label"] = *c.label;
    }
    const auto opened = run_panel(
        calls_script("opened", json::array({call("open", "talvo_open_window", args)})), "opened");
    ASSERT_TRUE(opened);
    // Asserted first, so that a window that never opened is not mistaken for one whose calls were
    // refused.
    ASSERT_EQ((*opened)["open"], resolved(nullptr));

    const auto report = wait_report_with(portal, "further", 30s);
    ASSERT_TRUE(report) << program->stderr_text();
    const json& outcomes = (*report)["further"];
    EXPECT_EQ(outcomes["page"], "https://app.talvo.ir/app/battle");
    if (c.admitted) {
        // Admitted, yet not the main window: the own-page commands still say no.
        expect_outcomes(outcomes, {{"ready", rejected(kReadyRefusal)},
                                   {"gate", rejected("gate: not the application's own page")},
                                   {"yelt", not_found("yelt_devtools")},
                                   {"listen", resolved("function")}});
        // Only success is checked, as the value is not what this test is about: it shows a command
        // that an admitted further window may use, next to the own-page ones that it may not.
        EXPECT_TRUE(outcomes["tts"].contains("ok")) << outcomes["tts"];
    } else {
        expect_outcomes(outcomes, {{"ready", refused("talvo_app_ready")},
                                   {"gate", refused("talvo_gate_show")},
                                   {"yelt", refused("yelt_devtools")},
                                   {"tts", refused("tts_available")},
                                   {"listen", refused("event.listen")}});
    }
}

// Labels are matched by prefix and by letter case: "talvo-battle-" passes with nothing after the
// dash, "private" fails for want of its dash, and "main2" shows that "main" is not taken as a
// prefix.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelLabelTest,
                         testing::Values(LabelCase{"Battle1", "talvo-battle-1", true},
                                         LabelCase{"Private1", "private-1", true},
                                         LabelCase{"BattlePrefixAlone", "talvo-battle-", true},
                                         LabelCase{"DefaultLabel", std::nullopt, false},
                                         LabelCase{"ExplicitTalvoGame", "talvo-game", false},
                                         LabelCase{"UpperCaseBattle", "Talvo-battle-2", false},
                                         LabelCase{"PrivateWithoutDash", "private", false},
                                         LabelCase{"Main2", "main2", false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ChannelTest, OpenAppWindowStartsTheProgramAgainOnTheNormalisedAddress) {
    // The new process's main window lands here and checks who it is.
    const json child_calls = json::array({call("ready", "talvo_app_ready")});
    // Served before the panel starts, since the new process asks for this page by itself. Its
    // report carries the address it was started with beside the outcomes.
    ASSERT_TRUE(serve_report_page(
        portal, "/app/x",
        calls_runner() + "run(" + child_calls.dump() +
            ").then((outcomes) => report({child: outcomes, panel: window.__TL_PANEL_URL}));"));
    const std::string open = "talvo_open_app_window";
    // Just the last address is acceptable, so one new process is expected. The rule is narrower
    // than the one for calls: x.y.talvo.ir is admitted as a calling page but refused as an address
    // to open.
    const json calls = json::array({
        call("refused_http", open, {{"url", "http://app.talvo.ir/"}}),
        call("refused_other", open, {{"url", "https://other.test/app/x"}}),
        call("refused_sub", open, {{"url", "https://x.y.talvo.ir/app/x"}}),
        call("bad", open, {{"url", "not a url"}}),
        call("bad_empty", open, {{"url", ""}}),
        call("upper", open, {{"url", "HTTPS://APP.TALVO.IR/app/x"}}),
    });
    const auto outcomes = run_panel(calls_script("main", calls), "main");
    ASSERT_TRUE(outcomes);
    expect_outcomes(*outcomes, {{"refused_http", rejected("foreign host refused")},
                                {"refused_other", rejected("foreign host refused")},
                                {"refused_sub", rejected("foreign host refused")},
                                {"bad", rejected("bad address")},
                                {"bad_empty", rejected("bad address")},
                                {"upper", resolved(nullptr)}});

    // Exactly one new process, a child of the first, with the normalised address alone.
    std::vector<pid_t> children;
    // The new process may appear in /proc a little after the command has answered, so the search
    // is repeated until it finds something; the count is checked after that.
    ASSERT_TRUE(bed::wait_until(
        [&] {
            children = product_children(program->pid());
            return !children.empty();
        },
        10s));
    ASSERT_EQ(children.size(), 1u);
    const pid_t child = children.front();
    const auto args = command_line(child);
    ASSERT_TRUE(args);
    // The program and one address. The scheme and host written in capitals arrive in lower case,
    // while the path stays as it was.
    ASSERT_EQ(args->size(), 2u);
    EXPECT_EQ((*args)[1], "https://app.talvo.ir/app/x");

    const auto report = wait_report_with(portal, "child", 30s);
    ASSERT_TRUE(report) << program->stderr_text();
    EXPECT_EQ((*report)["panel"], "https://app.talvo.ir/app/x");
    EXPECT_EQ((*report)["child"]["page"], "https://app.talvo.ir/app/x");
    // Its window is its own main window on its own page.
    EXPECT_EQ((*report)["child"]["ready"], resolved(nullptr));
    const auto requests = portal.requests("/app/x");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["host"], "app.talvo.ir");
    // An address given on the command line is loaded as it stands, without the query seen on the
    // panel's usual address.
    EXPECT_EQ(requests[0]["query"], "");

    // Two programs, two main windows.
    bed::X11 x;
    ASSERT_TRUE(x.ok());
    // A set of pids, so that several windows of one process count once and a size of two means two
    // processes.
    std::set<int> window_pids;
    EXPECT_TRUE(bed::wait_until(
        [&] {
            // Emptied on each try, so a window seen earlier but closed since does not count.
            window_pids.clear();
            for (auto window : x.top_level_windows()) {
                if (x.title(window) == "Skyfold") {
                    if (auto pid = x.pid(window)) {
                        window_pids.insert(*pid);
                    }
                }
            }
            return window_pids.size() == 2;
        },
        10s));
    // Two pids are not enough: they must be those of the first program and of the child found
    // above.
    EXPECT_EQ(window_pids, (std::set<int>{static_cast<int>(program->pid()), child}));
    ::kill(child, SIGTERM);
}

TEST_F(ChannelTest, NoFrameHasARawChannelToTheShell) {
    // The page interface sends its requests natively; neither the top-level document nor any
    // frame finds a script message handler of the shell's to post to.
    const std::string body = R"JS(
const handlers = window.webkit && window.webkit.messageHandlers;
const out = { handler: typeof (handlers && handlers.desk), webkit: typeof window.webkit };
// A frame of another origin (one the capability admits as a page) looks for the same.
const frame = document.createElement("iframe");
frame.src = "https://play.talvo.ir/e2e/frame";
document.body.appendChild(frame);
window.__DESK__.core.invoke("talvo_app_ready").then(
  (value) => report({ top: out, after: { ok: value } }),
  (error) => report({ top: out, after: { error } }));
)JS";
    // Reading a property of a parent from another origin throws, and the catch turns that into
    // "blocked". If the parent were readable, the type of its interface would be reported instead.
    const std::string frame_body = R"JS(
const handlers = window.webkit && window.webkit.messageHandlers;
const out = { desk: typeof window.__DESK__, handler: typeof (handlers && handlers.desk) };
try { out.parent_desk = typeof window.parent.__DESK__; } catch (error) { out.parent_desk = "blocked"; }
report({ frame: out });
)JS";
    // Must be in place before the panel runs, because the panel's script adds the frame as soon as
    // it starts.
    ASSERT_TRUE(serve_report_page(portal, "/e2e/frame", frame_body));
    const auto top = run_panel(body, "top");
    ASSERT_TRUE(top);
    EXPECT_EQ((*top)["handler"], "undefined");
    // This is the same report that run_panel has just returned for "top": it holds both keys, and
    // waiting for one does not use the report up. One second is therefore enough.
    const auto report = wait_report_with(portal, "after", 1s);
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["after"], resolved(nullptr));
    // The page interface lives in the top-level document only; the frame cannot reach it.
    const auto frame = wait_report_with(portal, "frame", 10s);
    // The frame reports on its own, before or after the top document, so it gets a wait of its
    // own.
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)["frame"]["desk"], "undefined");
    EXPECT_EQ((*frame)["frame"]["parent_desk"], "blocked");
    EXPECT_EQ((*frame)["frame"]["handler"], "undefined");
}

}  // namespace

BED_TEST_MAIN()
