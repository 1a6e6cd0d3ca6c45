// The window commands through the real binary: the page of the main window changes its own
// window with talvo_window_ctl and opens further windows with talvo_open_window; the test looks
// at the outcome on the bed's X display (openbox on a 1920x1080 screen at scale 1, so logical
// and physical pixels are the same) and at the portal's request log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "bed/main.hpp"
#include "bed/wait.hpp"
#include "bed/x11.hpp"
#include "commands_driver.hpp"

namespace {

using namespace e2e;
using nlohmann::json;

// Taken as the identity of the main window: the fixture finds the window by this title, and later
// checks look it up again to tell whether the window still exists.
const std::string kMainTitle = "Skyfold";
// Expected when an open request carries no title at all. An empty title is a given value and does
// not lead here.
const std::string kDefaultFurtherTitle = "تالوو";
// The value further pages must report as "panel". It names the main page's path and query, not the
// address the further window was opened with.
const std::string kPanelAddress = "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2";
// The centring and fullscreen checks compare against these two numbers, so they have to match the
// display that the bed provides.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// The message does not repeat the refused name, so one constant serves for every unknown op.
const std::string kUnknownOp = "talvo_window_ctl: unknown op";
// Long enough for a change that was wrongly requested to reach the display.
constexpr auto kSettle = 1500ms;

// LC_ALL and LC_MESSAGES take precedence over LANG, so they are given no value here; a setting
// from the surrounding shell could otherwise win over en_US.
std::vector<bed::EnvChange> english() {
    return {{"LANG", "en_US.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}};
}

// Text for failure messages, in the form width x height + x + y: a 1280 by 800 window at 320, 140
// reads "1280x800+320+140". It takes the optional as it comes, so a window without geometry can be
// printed too.
std::string describe(const std::optional<bed::Rect>& r) {
    if (!r) {
        return "(none)";
    }
    return std::to_string(r->width) + "x" + std::to_string(r->height) + "+" + std::to_string(r->x) +
           "+" + std::to_string(r->y);
}

// Only the front part of the message; the caller appends the reason. With "width" and
// "talvo_window_ctl" plus "expected a number" it gives: invalid args 'width' for command
// 'talvo_window_ctl': expected a number.
std::string argument_error(const std::string& arg, const std::string& command) {
    return "invalid args '" + arg + "' for command '" + command + "': ";
}

// The main window's page, ready to be driven, and the main window on the display.
class WindowCommandsTest : public testing::Test {
  protected:
    // The order matters: the portal is reset and the page is served before the program starts,
    // because the program loads that page on its own. A failed ASSERT here also keeps the test
    // body from running, so tests may use program and main_window without checking them.
    void SetUp() override {
        ASSERT_TRUE(portal.reset());
        ASSERT_TRUE(main_page.serve());
        program.emplace(std::vector<std::string>{}, english());
        ASSERT_TRUE(program->started()) << program->start_error();
        ASSERT_TRUE(main_page.wait_ready(30s)) << program->stderr_text();
        ASSERT_TRUE(x.ok());
        const auto found = x.wait_for_window_by_title(kMainTitle, 10s);
        ASSERT_TRUE(found);
        main_window = *found;
        // The program's window starts out maximized, and the tests build on that. Waiting for it
        // here keeps a late maximize from undoing a test's first command, and makes a later "not
        // maximized" the effect of that command.
        ASSERT_TRUE(bed::wait_until([&] { return x.state(main_window).maximized(); }, 10s));
    }

    // What a page got from a command: the value, or {"error": message}.
    static json outcome(const std::optional<json>& report) {
        // A plain string stands for a missing report, so a comparison fails with readable text
        // instead of reading an empty optional.
        if (!report) {
            return "no answer";
        }
        // Only the message is kept, so a test can compare with exactly {"error": message} whatever
        // else the report holds.
        if (report->contains("error")) {
            return json{{"error", (*report)["error"]}};
        }
        // A reported null stays null, while an absent "value" turns into the text "no value".
        // Comparing with nullptr therefore passes only when the page really reported a null
        // result.
        return report->value("value", json("no value"));
    }

    // Without a page the command comes from the main page. The command acts on the window of the
    // calling page, so passing a further page is how a test resizes a further window.
    json window_ctl(const json& args, DrivenPage* page = nullptr) {
        return outcome((page != nullptr ? *page : main_page).invoke("talvo_window_ctl", args));
    }
    json open_window(const json& args) {
        return outcome(main_page.invoke("talvo_open_window", args));
    }

    // Compares the client area, not the frame, so the title bar does not count. A window without
    // geometry counts as not there yet. Callers pass 0ms when the size must already hold and
    // should not be waited for.
    bool size_becomes(bed::WindowId window, int width, int height,
                      std::chrono::milliseconds timeout = 10s) {
        return bed::wait_until(
            [&] {
                const auto client = x.client_geometry(window);
                return client && client->width == width && client->height == height;
            },
            timeout);
    }

    // True when `changed` stays false for the settle time.
    template <class Predicate>
    bool stays_unchanged(Predicate changed) {
        // The predicate must describe the unwanted state. A change ends the wait early with false;
        // a true result costs the whole settle time, so several of these checks in one test add
        // up.
        return !bed::wait_until(changed, kSettle, 50ms);
    }

    // Members are built in this order and destroyed in reverse: main_page needs the portal when it
    // is initialised, and the program goes away before the page and the portal that it talks to.
    bed::Portal portal;
    DrivenPage main_page{portal, "/app/skyfold"};
    // Optional so that the program starts in SetUp, after its page is being served, and not when
    // the fixture is constructed.
    std::optional<bed::Program> program;
    bed::X11 x;
    bed::WindowId main_window = 0;
};

// ---- talvo_window_ctl on the main window ----------------------------------------------------

TEST_F(WindowCommandsTest, SizeWithoutArgumentsLeavesMaximizedFor1280By800) {
    EXPECT_EQ(window_ctl({{"op", "size"}}), nullptr);
    EXPECT_TRUE(size_becomes(main_window, 1280, 800)) << describe(x.client_geometry(main_window));
    // The state is polled separately because the size may be right before the window manager has
    // updated the flags. Both directions are checked, so a window left maximized in only one of
    // them fails as well.
    EXPECT_TRUE(bed::wait_until(
        [&] {
            const auto state = x.state(main_window);
            return !state.maximized_horz && !state.maximized_vert && !state.fullscreen;
        },
        5s));
    const auto page = outcome(main_page.run("return [innerWidth, innerHeight];"));
    EXPECT_EQ(page, json::array({1280, 800}));
}

// "size" centres the window on its monitor: the frame that the window manager puts around the
// client area sits in the middle of the 1920x1080 screen (the work area: openbox has no panel).
TEST_F(WindowCommandsTest, SizeCentresTheWindowOnTheScreen) {
    EXPECT_EQ(window_ctl({{"op", "size"}}), nullptr);
    ASSERT_TRUE(size_becomes(main_window, 1280, 800));
    // Compares the middle of the frame with the middle of the screen. The one pixel of tolerance
    // absorbs integer halving: a frame 823 high at y 128 has its middle at 128 + 411 = 539,
    // against 540 for the screen.
    const auto centred = [&] {
        const auto f = x.frame_geometry(main_window);
        return f && std::abs(f->x + f->width / 2 - kScreenWidth / 2) <= 1 &&
               std::abs(f->y + f->height / 2 - kScreenHeight / 2) <= 1;
    };
    EXPECT_TRUE(bed::wait_until(centred, 5s))
        << "frame " << describe(x.frame_geometry(main_window)) << ", client "
        << describe(x.client_geometry(main_window));
    EXPECT_EQ(window_ctl({{"op", "size"}}), nullptr);
    EXPECT_TRUE(bed::wait_until(centred, 5s))
        << "again: frame " << describe(x.frame_geometry(main_window)) << ", client "
        << describe(x.client_geometry(main_window));
}

// The width is kept at 320 or more by the command; the main window's own minimum inner size
// (480 by 360) then still applies, so the window gets 480. The height is kept at 4320, and
// openbox grants a client that is taller than the screen as asked.
TEST_F(WindowCommandsTest, SizeOnTheMainWindowStopsAtItsMinimumWidthAnd4320High) {
    EXPECT_EQ(window_ctl({{"op", "size"}, {"width", 100}, {"height", 5000}}), nullptr);
    EXPECT_TRUE(size_becomes(main_window, 480, 4320)) << describe(x.client_geometry(main_window));
    const auto page = outcome(main_page.run("return [innerWidth, innerHeight];"));
    EXPECT_EQ(page, json::array({480, 4320}));
}

TEST_F(WindowCommandsTest, FullscreenTwiceStaysFullscreenUntilSize) {
    EXPECT_EQ(window_ctl({{"op", "fullscreen"}}), nullptr);
    EXPECT_TRUE(bed::wait_until([&] { return x.state(main_window).fullscreen; }, 10s));
    // The client area itself must fill the screen, which leaves no room for a title bar.
    EXPECT_TRUE(size_becomes(main_window, kScreenWidth, kScreenHeight))
        << describe(x.client_geometry(main_window));

    // A second "fullscreen" sets the state again; it does not toggle it off.
    EXPECT_EQ(window_ctl({{"op", "fullscreen"}}), nullptr);
    EXPECT_TRUE(stays_unchanged([&] { return !x.state(main_window).fullscreen; }));

    EXPECT_EQ(window_ctl({{"op", "size"}}), nullptr);
    EXPECT_TRUE(bed::wait_until([&] { return !x.state(main_window).fullscreen; }, 10s));
    EXPECT_TRUE(size_becomes(main_window, 1280, 800)) << describe(x.client_geometry(main_window));
    // The window was maximized before it went fullscreen, so merely leaving fullscreen could bring
    // that state back. "size" has to clear both.
    EXPECT_FALSE(x.state(main_window).maximized());
}

TEST_F(WindowCommandsTest, FramelessDropsTheFrameAndFramedBringsItBack) {
    // Starting from a known client height of 800 lets the check below read any extra frame height
    // as the title bar.
    EXPECT_EQ(window_ctl({{"op", "size"}}), nullptr);
    ASSERT_TRUE(size_becomes(main_window, 1280, 800));
    const auto framed_frame = x.frame_geometry(main_window);
    ASSERT_TRUE(framed_frame);
    EXPECT_GT(framed_frame->height, 800) << "openbox gives a normal window a title bar";

    // Without decorations openbox keeps its frame window, but at the client's own geometry.
    const auto frame_is_client = [&] {
        const auto frame = x.frame_geometry(main_window);
        const auto client = x.client_geometry(main_window);
        return frame && client && *frame == *client;
    };
    EXPECT_EQ(window_ctl({{"op", "frameless"}}), nullptr);
    EXPECT_TRUE(bed::wait_until(frame_is_client, 10s))
        << "frame " << describe(x.frame_geometry(main_window)) << ", client "
        << describe(x.client_geometry(main_window));
    // Set, not toggled.
    EXPECT_EQ(window_ctl({{"op", "frameless"}}), nullptr);
    // A frame or client geometry that cannot be read also makes frame_is_client false, so a
    // vanished window counts as a change here.
    EXPECT_TRUE(stays_unchanged([&] { return !frame_is_client(); }));

    EXPECT_EQ(window_ctl({{"op", "framed"}}), nullptr);
    EXPECT_TRUE(bed::wait_until(
        [&] {
            const auto frame = x.frame_geometry(main_window);
            const auto client = x.client_geometry(main_window);
            return frame && client && frame->height > client->height;
        },
        10s))
        << "frame " << describe(x.frame_geometry(main_window)) << ", client "
        << describe(x.client_geometry(main_window));
}

TEST_F(WindowCommandsTest, MaximizeAfterSizeMaximizesAgain) {
    EXPECT_EQ(window_ctl({{"op", "size"}}), nullptr);
    // Without this wait, the check after "maximize" could be met by the maximized state left over
    // from the start.
    ASSERT_TRUE(bed::wait_until([&] { return !x.state(main_window).maximized(); }, 10s));
    EXPECT_EQ(window_ctl({{"op", "maximize"}}), nullptr);
    EXPECT_TRUE(bed::wait_until([&] { return x.state(main_window).maximized(); }, 10s));
    // The exact size depends on how much the frame takes away, so the check only asks for more
    // than the 1280 by 800 that "size" had set.
    EXPECT_TRUE(bed::wait_until(
        [&] {
            const auto client = x.client_geometry(main_window);
            return client && client->width > 1280 && client->height > 800;
        },
        10s))
        << describe(x.client_geometry(main_window));
}

TEST_F(WindowCommandsTest, CloseOnTheLastWindowEndsTheProgramWithZero) {
    // The page goes away with its window, so it reports before it calls.
    main_page.send(
        "await report({closing: true}); await invoke('talvo_window_ctl', {op: 'close'});");
    // This report shows that the script ran up to the close call, which ties the exit below to the
    // command.
    ASSERT_TRUE(wait_report_with(portal, "closing", 20s));
    // No further window was opened, so closing this one leaves the program without windows.
    EXPECT_EQ(program->wait_exit(15s), 0) << program->stderr_text();
    EXPECT_FALSE(x.find_window_by_title(kMainTitle));
}

TEST_F(WindowCommandsTest, UnknownOpsFailAndLeaveTheWindowAsItWas) {
    const auto before = x.client_geometry(main_window);
    ASSERT_TRUE(before);
    // Case counts; a near miss, another window operation, the empty name and a name of the
    // same length as the longest op are all unknown.
    for (const json& op : {json("Size"), json("minimize"), json(""), json("abcdefg"), json("size "),
                           json("FULLSCREEN")}) {
        SCOPED_TRACE(op.dump());
        // Width and height are sent along so that a loose match shows: if "Size" or "size " were
        // taken for "size", the window would leave the maximized state for 700 by 500.
        EXPECT_EQ(window_ctl({{"op", op}, {"width", 700}, {"height", 500}}),
                  (json{{"error", kUnknownOp}}));
    }
    EXPECT_TRUE(stays_unchanged([&] {
        const auto now = x.client_geometry(main_window);
        return !now || *now != *before || !x.state(main_window).maximized();
    })) << describe(x.client_geometry(main_window));
}

TEST_F(WindowCommandsTest, ArgumentErrorsComeFirstAndDoNothing) {
    // Despite the name error_start, the whole message is compared, not just its beginning.
    struct Case {
        json args;
        std::string error_start;
    };
    // An op of null counts as absent and gets the same message as no op, whereas 7 is present but
    // of the wrong type. In the third case the width is valid, so the missing op is what gets
    // reported.
    const std::vector<Case> cases = {
        // "close" is not carried out when a later argument is of the wrong type.
        {{{"op", "close"}, {"width", "wide"}},
         argument_error("width", "talvo_window_ctl") + "expected a number"},
        {{{"op", "size"}, {"height", "tall"}},
         argument_error("height", "talvo_window_ctl") + "expected a number"},
        {{{"width", 800}}, argument_error("op", "talvo_window_ctl") + "missing required key op"},
        {{{"op", nullptr}}, argument_error("op", "talvo_window_ctl") + "missing required key op"},
        {{{"op", 7}}, argument_error("op", "talvo_window_ctl") + "expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(window_ctl(c.args), (json{{"error", c.error_start}}));
    }
    // Covers both effects the refused calls could have had: "close" would end the program, and
    // "size" would end the maximized state. The program is asked first, so the window is only
    // queried while its owner still runs.
    EXPECT_TRUE(
        stays_unchanged([&] { return !program->running() || !x.state(main_window).maximized(); }));
    EXPECT_TRUE(x.find_window_by_title(kMainTitle));
}

// ---- talvo_open_window ------------------------------------------------------------------------

TEST_F(WindowCommandsTest, FurtherWindowOpensTheNormalisedAddressWithItsTitleAndClampedSize) {
    DrivenPage further(portal, "/app/further");
    // Served before the open request, since the new window loads the address right away.
    ASSERT_TRUE(further.serve());
    // Upper-case scheme and host, the default port, a query and a fragment in one address. The
    // page must see the first two in lower case and the port gone, with path, query and fragment
    // kept.
    EXPECT_EQ(open_window({{"url", "HTTPS://APP.TALVO.IR:443/app/further?k=v#part"},
                           {"label", "private-one"},
                           {"title", "Further one"},
                           {"width", 200},
                           {"height", 100}}),
              nullptr);
    const auto window = x.wait_for_window_by_title("Further one", 10s);
    ASSERT_TRUE(window);
    // Opening raises 200 by 100 to 480 by 360. This bound belongs to talvo_open_window; "size" may
    // later take such a window down to 320 by 240.
    EXPECT_TRUE(size_becomes(*window, 480, 360)) << describe(x.client_geometry(*window));
    EXPECT_TRUE(bed::wait_until([&] { return x.has_focus(*window); }, 10s));
    // The further window belongs to the running process; no second one is started for it.
    EXPECT_EQ(x.pid(*window), program->pid());

    const auto request = portal.wait_for_request("/app/further", 10s);
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["host"], "app.talvo.ir");
    EXPECT_EQ((*request)["port"], 443);
    // A fragment is not sent to the server, so "#part" is missing here and only shows in the
    // page's own href.
    EXPECT_EQ((*request)["query"], "k=v");

    const auto ready = further.wait_ready(20s);
    ASSERT_TRUE(ready) << program->stderr_text();
    EXPECT_EQ((*ready)["href"], "https://app.talvo.ir/app/further?k=v#part");
    EXPECT_EQ((*ready)["panel"], kPanelAddress);
    // The expected value is the text "undefined", not an absent key.
    EXPECT_EQ((*ready)["bootLang"], "undefined");
    EXPECT_EQ((*ready)["innerWidth"], 480);
    EXPECT_EQ((*ready)["innerHeight"], 360);
    // A label that the capability covers ("private-*") gives its page the commands.
    EXPECT_EQ(window_ctl({{"op", "minimize"}}, &further), (json{{"error", kUnknownOp}}));
}

TEST_F(WindowCommandsTest, FurtherWindowWithoutTitleOrSizeGetsTheDefaults) {
    ASSERT_TRUE(serve_report_page(portal, "/app/defaults", "report({loaded: 1});"));
    EXPECT_EQ(open_window({{"url", "https://app.talvo.ir/app/defaults"}, {"label", "private-d"}}),
              nullptr);
    const auto window = x.wait_for_window_by_title(kDefaultFurtherTitle, 10s);
    ASSERT_TRUE(window);
    EXPECT_TRUE(size_becomes(*window, 1280, 800)) << describe(x.client_geometry(*window));
    EXPECT_TRUE(portal.wait_for_request("/app/defaults", 10s));
}

TEST_F(WindowCommandsTest, FurtherWindowWithAnEmptyTitleHasAnEmptyTitle) {
    ASSERT_TRUE(serve_report_page(portal, "/app/untitled", "report({loaded: 1});"));
    EXPECT_EQ(
        open_window(
            {{"url", "https://app.talvo.ir/app/untitled"}, {"label", "private-e"}, {"title", ""}}),
        nullptr);
    ASSERT_TRUE(portal.wait_for_request("/app/untitled", 10s));
    // An empty title cannot be waited for by name, so the window is found as the one that is not
    // the main window and has no title.
    std::optional<bed::WindowId> untitled;
    EXPECT_TRUE(bed::wait_until(
        [&] {
            for (const auto window : x.top_level_windows()) {
                if (window != main_window && x.title(window).empty()) {
                    untitled = window;
                    return true;
                }
            }
            return false;
        },
        10s));
    ASSERT_TRUE(untitled);
    EXPECT_TRUE(size_becomes(*untitled, 1280, 800));
    // The default title must not replace an empty one that was asked for.
    EXPECT_FALSE(x.find_window_by_title(kDefaultFurtherTitle));
}

// The further window has no minimum size of its own, so the command's bounds show as they are.
TEST_F(WindowCommandsTest, SizeInAFurtherWindowKeepsTheCommandsBounds) {
    DrivenPage further(portal, "/app/sized");
    ASSERT_TRUE(further.serve());
    EXPECT_EQ(open_window({{"url", "https://app.talvo.ir/app/sized"},
                           {"label", "private-sized"},
                           {"title", "Sized"}}),
              nullptr);
    const auto window = x.wait_for_window_by_title("Sized", 10s);
    ASSERT_TRUE(window);
    // The commands below are sent from this page, so it has to be running its script first.
    ASSERT_TRUE(further.wait_ready(20s));
    struct Case {
        json args;
        int width;
        int height;
    };
    // Traced through the bounds: 100 and -50 rise to 320, 239.5 rises to 240 and 5000 falls to
    // 4320. 321 by 241 lies just inside and stays. A null height counts as not given and becomes
    // 800, while the width of 700 is still used.
    const std::vector<Case> cases = {
        {{{"op", "size"}, {"width", 100}, {"height", 5000}}, 320, 4320},
        {{{"op", "size"}, {"width", 320}, {"height", 240}}, 320, 240},
        {{{"op", "size"}, {"width", -50}, {"height", 239.5}}, 320, 240},
        {{{"op", "size"}, {"width", 700}, {"height", nullptr}}, 700, 800},
        {{{"op", "size"}, {"width", 321}, {"height", 241}}, 321, 241},
        {{{"op", "size"}}, 1280, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(window_ctl(c.args, &further), nullptr);
        EXPECT_TRUE(size_becomes(*window, c.width, c.height))
            << describe(x.client_geometry(*window));
        EXPECT_EQ(outcome(further.run("return [innerWidth, innerHeight];")),
                  json::array({c.width, c.height}));
    }
}

// "my window!" is filtered to "mywindow"; a second open with that label only brings the window
// to the front: no second window, no second load, the title and size stay.
TEST_F(WindowCommandsTest, SecondOpenWithTheFilteredLabelFocusesTheOpenWindow) {
    // Only the first address is served; the second must never be requested.
    ASSERT_TRUE(serve_report_page(portal, "/app/first", "report({loaded: 1});"));
    EXPECT_EQ(open_window({{"url", "https://app.talvo.ir/app/first"},
                           {"label", "my window!"},
                           {"title", "First"},
                           {"width", 600},
                           {"height", 400}}),
              nullptr);
    const auto first = x.wait_for_window_by_title("First", 10s);
    ASSERT_TRUE(first);
    ASSERT_TRUE(size_becomes(*first, 600, 400));
    ASSERT_TRUE(portal.wait_for_request("/app/first", 10s));
    // The focus has to have arrived at the new window before "front" takes it away; a late focus
    // change could otherwise disturb the next step.
    ASSERT_TRUE(bed::wait_until([&] { return x.has_focus(*first); }, 10s));

    // Moves the focus to the main window, so that its return to the first window can only be put
    // down to the second open.
    EXPECT_EQ(window_ctl({{"op", "front"}}), nullptr);
    ASSERT_TRUE(bed::wait_until([&] { return x.has_focus(main_window); }, 10s));

    EXPECT_EQ(open_window({{"url", "https://app.talvo.ir/app/second"},
                           {"label", "mywindow"},
                           {"title", "Second"},
                           {"width", 900},
                           {"height", 700}}),
              nullptr);
    EXPECT_TRUE(bed::wait_until([&] { return x.has_focus(*first); }, 10s));
    // Two windows are the main one and "First". A third, or the loss of one, is a change.
    EXPECT_TRUE(stays_unchanged([&] { return x.top_level_windows().size() != 2; }));
    EXPECT_EQ(x.title(*first), "First");
    EXPECT_TRUE(size_becomes(*first, 600, 400, 0ms)) << describe(x.client_geometry(*first));
    EXPECT_FALSE(x.find_window_by_title("Second"));
    EXPECT_TRUE(portal.requests("/app/second").empty());
    // A reload of the first address would show as a second request.
    EXPECT_EQ(portal.requests("/app/first").size(), 1u);
}

TEST_F(WindowCommandsTest, LabelMainBringsTheMainWindowToTheFront) {
    ASSERT_TRUE(serve_report_page(portal, "/app/other", "report({loaded: 1});"));
    EXPECT_EQ(open_window({{"url", "https://app.talvo.ir/app/other"},
                           {"label", "private-other"},
                           {"title", "Other"}}),
              nullptr);
    const auto other = x.wait_for_window_by_title("Other", 10s);
    ASSERT_TRUE(other);
    // The other window must hold the focus first, or the main window's focus below would prove
    // nothing.
    ASSERT_TRUE(bed::wait_until([&] { return x.has_focus(*other); }, 10s));

    // "main" is the label of the main window, so the request finds an open window and its address
    // and title have no effect.
    EXPECT_EQ(
        open_window(
            {{"url", "https://app.talvo.ir/app/ignored"}, {"label", "main"}, {"title", "Ignored"}}),
        nullptr);
    EXPECT_TRUE(bed::wait_until([&] { return x.has_focus(main_window); }, 10s));
    EXPECT_TRUE(stays_unchanged([&] { return x.top_level_windows().size() != 2; }));
    EXPECT_EQ(x.title(main_window), kMainTitle);
    EXPECT_TRUE(portal.requests("/app/ignored").empty());
    // The one request is the load from SetUp.
    EXPECT_EQ(portal.requests("/app/skyfold").size(), 1u) << "the main page was not reloaded";
}

// Without a label the window is "talvo-game", which no window pattern of the capability covers:
// its page is refused every command, the framework's own included.
TEST_F(WindowCommandsTest, DefaultLabelWindowIsRefusedEveryCommand) {
    DrivenPage game(portal, "/app/game");
    ASSERT_TRUE(game.serve());
    EXPECT_EQ(open_window({{"url", "https://app.talvo.ir/app/game"}}), nullptr);
    const auto window = x.wait_for_window_by_title(kDefaultFurtherTitle, 10s);
    ASSERT_TRUE(window);
    const auto ready = game.wait_ready(20s);
    ASSERT_TRUE(ready) << program->stderr_text();
    EXPECT_EQ((*ready)["panel"], kPanelAddress);
    // Each name gets the same arguments, though they do not suit every command. talvo_open_window
    // would complain about a missing url if it read them, so the uniform refusal shows that
    // permission is checked before the arguments.
    for (const std::string command : {"talvo_window_ctl", "talvo_open_window", "tts_available",
                                      "talvo_update_begin", "event.listen"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(outcome(game.invoke(command, {{"op", "size"}})),
                  (json{{"error", "command " + command + " not allowed on this window or page"}}));
    }
    EXPECT_TRUE(size_becomes(*window, 1280, 800, 0ms)) << describe(x.client_geometry(*window));

    // A second default-labelled open finds the same window.
    EXPECT_EQ(open_window({{"url", "https://app.talvo.ir/app/game2"}}), nullptr);
    // The main window and the default-labelled one make two.
    EXPECT_TRUE(stays_unchanged([&] { return x.top_level_windows().size() != 2; }));
    EXPECT_TRUE(portal.requests("/app/game2").empty());
}

TEST_F(WindowCommandsTest, RefusedAddressesAndArgumentsOpenNoWindow) {
    const std::string foreign = "talvo_open_window: foreign host refused";
    const std::string bad = "talvo_open_window: bad address";
    struct Case {
        json args;
        std::string error;
    };
    // The host must be right and the scheme https: plain http to app.talvo.ir gets the same
    // "foreign" error as another host, and so do the bare domain and a name two levels below it.
    // Text that does not parse, or has no host, is a bad address. The last two cases carry an
    // acceptable address, so only the argument type stops them.
    const std::vector<Case> cases = {
        {{{"url", "http://app.talvo.ir/app/refused"}, {"label", "private-r"}}, foreign},
        {{{"url", "https://other.test/app/refused"}, {"label", "private-r"}}, foreign},
        {{{"url", "https://x.y.talvo.ir/app/refused"}, {"label", "private-r"}}, foreign},
        {{{"url", "https://talvo.ir/app/refused"}, {"label", "private-r"}}, foreign},
        {{{"url", "not a url"}, {"label", "private-r"}}, bad},
        {{{"url", "https://"}, {"label", "private-r"}}, bad},
        {{{"label", "private-r"}},
         argument_error("url", "talvo_open_window") + "missing required key url"},
        {{{"url", "https://app.talvo.ir/app/refused"}, {"width", "wide"}},
         argument_error("width", "talvo_open_window") + "expected a number"},
        {{{"url", "https://app.talvo.ir/app/refused"}, {"title", 5}},
         argument_error("title", "talvo_open_window") + "expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(open_window(c.args), (json{{"error", c.error}}));
    }
    // Only the main window may exist, so a single extra window from any of the cases fails the
    // test.
    EXPECT_TRUE(stays_unchanged([&] { return x.top_level_windows().size() != 1; }));
    EXPECT_TRUE(portal.requests("/app/refused").empty());
}

}  // namespace

BED_TEST_MAIN()
