// The launcher guard in WebKitGTK: its scopeTarget rules as one table, and the bounce counting
// in session storage with its "tlb" fallback. Navigations the guard starts are recorded and
// blocked, so these need no network; the bounces through the test portal are at the end.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "bed/portal.hpp"
#include "main/page_scripts/page_scripts.hpp"
#include "webview_harness.hpp"

namespace talvo {
namespace {

using nlohmann::json;
using testing_support::HarnessOptions;
using testing_support::InjectInto;
using testing_support::json_quote;
using testing_support::PageNavigations;
using testing_support::WebViewHarness;

// The query is already there, so the address fallback can add its count with "&", and the text is
// already in the form the URL parser writes, so results can be compared with it byte for byte.
constexpr char kStart[] = "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2";
constexpr char kOrigin[] = "https://app.talvo.ir";
constexpr char kPage[] = "<!doctype html><title>page</title><p>page</p>";

// Loads `address` and waits until a navigation that its scripts scheduled has reached the
// policy check (the guard's replace is scheduled, so it comes after the load has finished).
bool visit(WebViewHarness& harness, const std::string& address, const char* html = nullptr) {
    // The list keeps growing over the life of a view, so only growth past this count tells that
    // this visit caused a navigation.
    const std::size_t before = harness.blocked_navigations().size();
    if (!harness.load_html(html != nullptr ? html : "<!doctype html><title>page</title><p>page</p>",
                           address)) {
        return false;
    }
    // The result is ignored on purpose: where the guard stays quiet, running into the 400 ms limit
    // is the expected end. A true return from visit therefore means only that the document loaded;
    // callers look at blocked_navigations() to learn whether a bounce followed.
    WebViewHarness::spin_until([&] { return harness.blocked_navigations().size() > before; },
                               std::chrono::milliseconds(400));
    return true;
}

// The scripts are injected in the order of the vector, so whatever the guard has to find in place
// must stand ahead of the script that holds it.
std::unique_ptr<WebViewHarness> make_harness(std::vector<std::string> scripts,
                                             PageNavigations navigations,
                                             InjectInto inject_into = InjectInto::top_frame) {
    HarnessOptions options;
    options.user_scripts = std::move(scripts);
    options.page_navigations = navigations;
    options.inject_into = inject_into;
    return std::make_unique<WebViewHarness>(std::move(options));
}

// One call of __tlScopeTarget: the three inputs in argument order, then the wanted answer.
struct TargetCase {
    const char* start;
    const char* here;
    const char* referrer;
    const char* target;  // "" = leave the window alone; "S" = the start as written back
};

TEST(LauncherGuardScopeTarget, RulesInTheEngine) {
    ASSERT_TRUE(testing_support::ensure_gtk()) << "no display";
    const std::string s = kStart;
    // Some rows work in pairs. "/app/skyfoldx" only shares a prefix with the own panel, so it
    // counts as another panel: without a referrer it is left alone, with the launcher as referrer
    // it gives the start. "/app/skyfold/sub" stays even with that referrer, since it lies below
    // the own panel. "?%6Eext=1" decodes to "next=1", so parameter names have to be compared after
    // decoding. The upper-case "/HOME" and the trailing slash of "/home/" show that entry paths
    // match exactly.
    const TargetCase cases[] = {
        // Launcher entry paths on the start's origin.
        {kStart, "https://app.talvo.ir/", "", "S"},
        {kStart, "https://app.talvo.ir", "", "S"},
        {kStart, "https://app.talvo.ir/index.html", "", "S"},
        {kStart, "https://app.talvo.ir/index.htm", "", "S"},
        {kStart, "https://app.talvo.ir/home", "", "S"},
        {kStart, "https://app.talvo.ir/#frag", "", "S"},
        {kStart, "https://app.talvo.ir/?x=1", "", "S"},
        {kStart, "https://app.talvo.ir/HOME", "", ""},
        {kStart, "https://app.talvo.ir/home/", "", ""},
        // Sign-in and hand-off routes return by themselves.
        {kStart, "https://app.talvo.ir/index.html?auth=1", "", ""},
        {kStart, "https://app.talvo.ir/?next", "", ""},
        {kStart, "https://app.talvo.ir/?talvo_sso", "", ""},
        {kStart, "https://app.talvo.ir/?a=1&redirect=", "", ""},
        {kStart, "https://app.talvo.ir/?share=1", "", ""},
        {kStart, "https://app.talvo.ir/?signin", "", ""},
        {kStart, "https://app.talvo.ir/?login=x", "", ""},
        {kStart, "https://app.talvo.ir/api/sso/session?ticket=t&next=%2Fapp%2Fskyfold", "", ""},
        {kStart, "https://app.talvo.ir/?%6Eext=1", "", ""},
        // The own panel.
        {kStart, "https://app.talvo.ir/app/skyfold", "", ""},
        {kStart, "https://app.talvo.ir/app/skyfold/sub", "https://app.talvo.ir/", ""},
        {kStart, "https://app.talvo.ir/app/skyfoldx", "", ""},
        {kStart, "https://app.talvo.ir/app/skyfoldx", "https://app.talvo.ir/", "S"},
        // Another panel: judged by where it came from.
        {kStart, "https://app.talvo.ir/app/other/", "https://app.talvo.ir/home", "S"},
        {kStart, "https://app.talvo.ir/app/other/", "https://app.talvo.ir/home?q=1", "S"},
        {kStart, "https://app.talvo.ir/app/other/", "https://app.talvo.ir/app/skyfold", ""},
        {kStart, "https://app.talvo.ir/app/other/", "https://play.talvo.ir/", ""},
        {kStart, "https://app.talvo.ir/app/other/", "not an address", ""},
        {kStart, "https://app.talvo.ir/app/other/", "", ""},
        // Another origin.
        {kStart, "https://play.talvo.ir/", "", ""},
        {kStart, "https://app.talvo.ir:8443/", "", ""},
        {kStart, "http://app.talvo.ir/", "", ""},
        // Starts the guard never acts for.
        {"https://app.talvo.ir/app/browser", "https://app.talvo.ir/", "", ""},
        {"https://app.talvo.ir/app/browser/x", "https://app.talvo.ir/", "", ""},
        {"https://app.talvo.ir/", "https://app.talvo.ir/", "", ""},
        {"https://app.talvo.ir/apps/x", "https://app.talvo.ir/", "", ""},
        {"https://app.talvo.ir/app/", "https://app.talvo.ir/", "", ""},
        {"https://app.talvo.ir/app//x", "https://app.talvo.ir/", "", ""},
        {"not an address", "https://app.talvo.ir/", "", ""},
        {kStart, "", "", ""},
        // The start comes back as the URL parser writes it.
        {"https://APP.talvo.ir:443/app/skyfold?x=1#f", "https://app.talvo.ir/", "",
         "https://app.talvo.ir/app/skyfold?x=1#f"},
        {"https://app.talvo.ir/app/sky fold", "https://app.talvo.ir/", "",
         "https://app.talvo.ir/app/sky%20fold"},
    };
    // bridge_script() defines the function without a start address being set, so the guard itself
    // stays idle and only the direct calls below are measured.
    auto harness = make_harness({bridge_script()}, PageNavigations::record_and_block);
    ASSERT_TRUE(harness->load_html(kPage, kStart));
    for (const TargetCase& c : cases) {
        // "S" is expanded here; other targets, the empty one included, are compared as they stand.
        const std::string want = std::string(c.target) == "S" ? s : c.target;
        // The arguments go through json_quote so that an odd address arrives as one string literal
        // and cannot change the expression around it.
        EXPECT_EQ(
            harness->evaluate_string("__tlScopeTarget(" + json_quote(c.start) + ", " +
                                     json_quote(c.here) + ", " + json_quote(c.referrer) + ")"),
            want)
            << c.start << " | " << c.here << " | " << c.referrer;
    }
    // Missing arguments and arguments of the wrong type must give an empty string too, not throw.
    // Adding the two results checks both at once: an undefined from either call would show up in
    // the text.
    EXPECT_EQ(harness->evaluate_string("__tlScopeTarget() + __tlScopeTarget(1, {}, null)"), "");
}

// A clock the test sets: Date.now() gives window.__TEST_NOW__ when that is a number.
constexpr char kFixedClock[] = R"JS(
(function () {
    var realNow = Date.now;
    Date.now = function () {
        return typeof window.__TEST_NOW__ === "number" ? window.__TEST_NOW__ : realNow();
    };
})();
)JS";

// The getter itself throws, so merely touching window.sessionStorage fails, before any getItem.
// The test with the quota error covers the other kind, where reading works and writing does not.
constexpr char kBrokenStorage[] = R"JS(
Object.defineProperty(window, "sessionStorage", {
    configurable: true,
    get: function () { throw new DOMException("storage is off", "SecurityError"); }
});
)JS";

// Base for the tests that block navigations. A test calls open() first, which builds harness_,
// then visit(), and then reads blocked_navigations() and record(). Calling open() again replaces
// the view, so a loop can give each case a list that starts empty.
class LauncherGuard : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(testing_support::ensure_gtk()) << "no display"; }

    // A view with the main window's script; `before` runs ahead of it in every document.
    void open(std::vector<std::string> before = {}) {
        // The clock goes in first and the guard's script last. Date.now looks up __TEST_NOW__ at
        // each call, so a clock_at script may follow the clock, but both must have run before the
        // guard asks for the time.
        before.insert(before.begin(), kFixedClock);
        before.push_back(boot_variables_script(kStart, ""));
        harness_ = make_harness(std::move(before), PageNavigations::record_and_block);
    }

    // Storage belongs to an origin, so a page of app.talvo.ir must be loaded before this is
    // called. json_quote turns the record, itself JSON text, into a script string literal, which
    // keeps its inner quotes. The function returns void because ASSERT_TRUE needs that; a failure
    // leaves only this function, not the test that called it.
    void set_record(const std::string& value) {
        ASSERT_TRUE(harness_
                        ->evaluate("sessionStorage.setItem('talvo.scope.bounce', " +
                                   json_quote(value) + "); 0")
                        .ok);
    }

    // String() turns a missing entry into the text "null", so "no record" can be told from an
    // evaluation that gave no value.
    std::optional<std::string> record() {
        return harness_->evaluate_string("String(sessionStorage.getItem('talvo.scope.bounce'))");
    }

    std::unique_ptr<WebViewHarness> harness_;
};

// The fixed clock is given per view: the value sits in a script that runs before the guard.
std::string clock_at(long long now) {
    // The number is written as a plain literal; kNow is far below 2^53, so the page gets it
    // exactly.
    return "window.__TEST_NOW__ = " + std::to_string(now) + ";";
}

// Milliseconds, as Date.now() gives them. The value does not fit in 32 bits, so a guard that
// truncated the time as it truncates the count would fail these tests.
constexpr long long kNow = 1700000000000;

TEST_F(LauncherGuard, BouncesFromTheLauncherAndCountsInSessionStorage) {
    open({clock_at(kNow)});
    ASSERT_TRUE(visit(*harness_, "https://app.talvo.ir/"));
    // Comparing the whole list also checks that there was exactly one navigation.
    EXPECT_EQ(harness_->blocked_navigations(), std::vector<std::string>{kStart});
    // The record is compared as text, so the order of its keys and the form of its numbers are
    // part of what is checked.
    EXPECT_EQ(record(), "{\"n\":1,\"t\":" + std::to_string(kNow) + "}");
    // History: the guard replaces, it adds no entry.
    EXPECT_EQ(harness_->evaluate_string("String(history.length)"), "1");
}

TEST_F(LauncherGuard, LeavesOwnPanelAndSignInRoutesAlone) {
    open({clock_at(kNow)});
    // The visits share one view, so a single look at the list after the loop covers all of these
    // addresses.
    for (const char* address :
         {kStart, "https://app.talvo.ir/app/skyfold/sub", "https://app.talvo.ir/?next",
          "https://app.talvo.ir/api/sso/session?ticket=a&next=b", "https://play.talvo.ir/"}) {
        ASSERT_TRUE(visit(*harness_, address));
    }
    EXPECT_TRUE(harness_->blocked_navigations().empty());
    EXPECT_EQ(record(), "null");
}

// Each case plants a record, visits the launcher at a fixed time and checks both the decision and
// what is left in storage.
TEST_F(LauncherGuard, BounceRecordLimits) {
    struct Case {
        const char* name;
        std::string stored;
        bool bounces;
        std::string after;  // the record after the visit
    };
    const std::string now = std::to_string(kNow);
    // A record counts while its age is below 15000 ms. With n 2 and an age of 14999 the guard
    // bounces and writes n 3; with n 3 and an age of 15000 the count starts over at 1. A future
    // time gives a negative age, which is below the limit as well. 4294967297.5 is 2^32 + 1.5,
    // which truncates to 1, so 2 is written. A record with a wrong or missing field is dropped and
    // counts as none.
    const Case cases[] = {
        {"three recent bounces stop it", "{\"n\":3,\"t\":" + std::to_string(kNow - 1000) + "}",
         false, "{\"n\":3,\"t\":" + std::to_string(kNow - 1000) + "}"},
        {"a last bounce 15000 ms ago is old",
         "{\"n\":3,\"t\":" + std::to_string(kNow - 15000) + "}", true,
         "{\"n\":1,\"t\":" + now + "}"},
        {"14999 ms is recent", "{\"n\":2,\"t\":" + std::to_string(kNow - 14999) + "}", true,
         "{\"n\":3,\"t\":" + now + "}"},
        {"a time in the future is recent", "{\"n\":3,\"t\":" + std::to_string(kNow + 60000) + "}",
         false, "{\"n\":3,\"t\":" + std::to_string(kNow + 60000) + "}"},
        {"n is truncated to 32 bits", "{\"n\":4294967297.5,\"t\":" + now + "}", true,
         "{\"n\":2,\"t\":" + now + "}"},
        {"t not a number", "{\"n\":3,\"t\":\"" + now + "\"}", true, "{\"n\":1,\"t\":" + now + "}"},
        {"n missing", "{\"t\":" + now + "}", true, "{\"n\":1,\"t\":" + now + "}"},
        {"not an object", "[3]", true, "{\"n\":1,\"t\":" + now + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, so the list of blocked navigations is empty when the launcher
        // is visited.
        open({clock_at(kNow)});
        ASSERT_TRUE(visit(*harness_, kStart));  // the origin's storage, no bounce
        set_record(c.stored);
        ASSERT_TRUE(visit(*harness_, "https://app.talvo.ir/"));
        EXPECT_EQ(harness_->blocked_navigations().size(), c.bounces ? 1u : 0u);
        // Where the guard stays, the record keeps its old time. A refused bounce does not extend
        // the wait, so the limit still ends 15000 ms after the last real bounce.
        EXPECT_EQ(record(), c.after);
    }
}

// Text that does not parse is handled like failing storage, unlike "[3]" above, which parses and
// merely restarts the count. The guard then counts in the address and leaves the unreadable record
// in place.
TEST_F(LauncherGuard, RecordThatIsNotJsonFallsBackToTheAddress) {
    open({clock_at(kNow)});
    ASSERT_TRUE(visit(*harness_, kStart));
    set_record("{oops");
    ASSERT_TRUE(visit(*harness_, "https://app.talvo.ir/"));
    EXPECT_EQ(harness_->blocked_navigations(),
              std::vector<std::string>{std::string(kStart) + "&tlb=1"});
    EXPECT_EQ(record(), "{oops");
}

TEST_F(LauncherGuard, AddressFallbackWithoutSessionStorage) {
    struct Case {
        const char* here;
        const char* target;  // "" = stays
    };
    const std::string s = kStart;
    // The address allows two bounces: no count gives 1, 1 gives 2, and 2 or more stays. "17"
    // stays, so all its digits are read, not just the first. "xtlb" is a different name and does
    // not count. In "tlb=x&tlb=5" the first entry decides, and having no number it counts as 0.
    // The last row shows that a count behind "#" is read as well.
    const Case cases[] = {
        {"https://app.talvo.ir/", "&tlb=1"},
        {"https://app.talvo.ir/?tlb=1", "&tlb=2"},
        {"https://app.talvo.ir/?tlb=2", ""},
        {"https://app.talvo.ir/?tlb=17", ""},
        {"https://app.talvo.ir/?x=1&tlb=0", "&tlb=1"},
        {"https://app.talvo.ir/?xtlb=5", "&tlb=1"},
        {"https://app.talvo.ir/?tlb=x&tlb=5", "&tlb=1"},
        {"https://app.talvo.ir/#&tlb=1", "&tlb=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.here);
        // No clock_at here: the count in the address carries no time, so nothing in this path
        // depends on the clock.
        open({kBrokenStorage});
        ASSERT_TRUE(visit(*harness_, c.here));
        if (std::string(c.target).empty()) {
            EXPECT_TRUE(harness_->blocked_navigations().empty());
        } else {
            // Only the suffix is listed in the table; the start must come back unchanged in front
            // of it.
            EXPECT_EQ(harness_->blocked_navigations(), std::vector<std::string>{s + c.target});
        }
    }
}

TEST_F(LauncherGuard, FallbackReplacesATlbAlreadyInTheTarget) {
    // Built by hand rather than with open(), because open() always uses kStart as the start
    // address.
    auto harness = make_harness(
        {kBrokenStorage,
         boot_variables_script("https://app.talvo.ir/app/skyfold?tlb=9&a=b%20c&tlb=8", "")},
        PageNavigations::record_and_block);
    ASSERT_TRUE(visit(*harness, "https://app.talvo.ir/?tlb=1"));
    // The count comes from the page's address, 1 + 1 = 2, not from the 9 or 8 in the start. The
    // first "tlb" is replaced where it stands and the second is removed. The query is written anew
    // as form data, which is why "b%20c" comes back as "b+c".
    EXPECT_EQ(harness->blocked_navigations(),
              std::vector<std::string>{"https://app.talvo.ir/app/skyfold?tlb=2&a=b+c"});
}

TEST_F(LauncherGuard, DoesNothingWithoutAStartAddress) {
    // In turn: not set, an empty string, a number, and a String object. The last has typeof
    // "object", so holding a usable address is not enough; it must be a primitive string.
    for (const char* panel_url :
         {"", "window.__TL_PANEL_URL = '';", "window.__TL_PANEL_URL = 5;",
          "window.__TL_PANEL_URL = new String('https://app.talvo.ir/app/x');"}) {
        SCOPED_TRACE(panel_url);
        // bridge_script() is given no start address, so the script ahead of it alone decides what
        // the guard finds.
        auto harness =
            make_harness({panel_url, bridge_script()}, PageNavigations::record_and_block);
        ASSERT_TRUE(visit(*harness, "https://app.talvo.ir/"));
        EXPECT_TRUE(harness->blocked_navigations().empty());
        // This also proves that the script ran, so the empty list above is not just the result of
        // a script that never loaded.
        EXPECT_EQ(harness->evaluate_string("typeof __tlScopeTarget"), "function");
    }
}

TEST_F(LauncherGuard, RunningTheScriptTwiceCountsNoSecondBounce) {
    open({clock_at(kNow)});
    ASSERT_TRUE(visit(*harness_, "https://app.talvo.ir/"));
    // The script runs again in the same document, while the first navigation has been blocked and
    // the launcher is still showing. The final 0 gives evaluate() a plain value as its result.
    ASSERT_TRUE(harness_->evaluate(boot_variables_script(kStart, "") + "\n0").ok);
    // A fixed wait, because the test is about something that must not happen and there is no event
    // to wait for.
    WebViewHarness::spin_for(std::chrono::milliseconds(100));
    EXPECT_EQ(harness_->blocked_navigations().size(), 1u);
    EXPECT_EQ(record(), "{\"n\":1,\"t\":" + std::to_string(kNow) + "}");
}

TEST_F(LauncherGuard, ErrorsNeverReachThePage) {
    // Storage that fails on writing: the guard falls back, and the page sees no error.
    open({clock_at(kNow),
          "window.__errors = 0; addEventListener('error', function () { __errors++; });",
          "Object.defineProperty(window, 'sessionStorage', {get() { return { getItem() { "
          "return null; }, setItem() { throw new Error('quota'); } }; }});"});
    ASSERT_TRUE(visit(*harness_, "https://app.talvo.ir/"));
    // The count could not be stored, so a bounce without a mark in the address could repeat
    // without end. The guard therefore carries the count in "tlb", although reading the storage
    // had worked.
    EXPECT_EQ(harness_->blocked_navigations(),
              std::vector<std::string>{std::string(kStart) + "&tlb=1"});
    // The listener was installed ahead of the guard's script, so an error that escaped from the
    // guard would have been counted.
    EXPECT_EQ(harness_->evaluate_string("String(window.__errors)"), "0");
}

// ---- Through the test portal: real documents, real bounces. ----

class LauncherGuardOnPortal : public ::testing::Test {
  protected:
    bed::Portal portal_;

    void SetUp() override {
        ASSERT_TRUE(testing_support::ensure_gtk());
        ASSERT_TRUE(portal_.reset());
    }
};

TEST_F(LauncherGuardOnPortal, LauncherPageSendsTheWindowBackToItsPanel) {
    ASSERT_TRUE(
        portal_.script({{"path", "/"}, {"body", "<!doctype html><title>launcher</title>"}}));
    ASSERT_TRUE(portal_.script(
        {{"path", "/app/skyfold"}, {"body", "<!doctype html><title>panel</title>"}}));
    auto harness = make_harness({boot_variables_script(kStart, "")}, PageNavigations::allow);
    ASSERT_TRUE(harness->load_uri("https://app.talvo.ir/"));
    // The title is polled because the guard's navigation starts on its own after load_uri; until
    // then the answer is "launcher" or no value at all.
    ASSERT_TRUE(WebViewHarness::spin_until(
        [&] { return harness->evaluate_string("document.title") == "panel"; },
        std::chrono::seconds(10)));
    EXPECT_EQ(harness->evaluate_string("location.href"), kStart);
    // The panel took the launcher's place in the history, so Back cannot lead to the launcher and
    // set off another bounce.
    EXPECT_EQ(harness->evaluate_string("String(history.length)"), "1");
    // One request means that the guard did not act again once the panel was showing.
    EXPECT_EQ(portal_.requests("/app/skyfold").size(), 1u);
}

TEST_F(LauncherGuardOnPortal, AStartThatLeadsToTheLauncherStopsAfterThreeBounces) {
    ASSERT_TRUE(
        portal_.script({{"path", "/"}, {"body", "<!doctype html><title>launcher</title>"}}));
    // Every request for the start is redirected to the launcher, so each bounce ends where it
    // began and only the count can stop the loop.
    ASSERT_TRUE(portal_.script(
        {{"path", "/app/skyfold"}, {"status", 302}, {"headers", {{"location", "/"}}}}));
    auto harness = make_harness({boot_variables_script(kStart, "")}, PageNavigations::allow);
    // The first load is redirected to "/", where the guard bounces with n 1, 2 and 3 and then
    // stays. The bounces follow each other well within 15000 ms, so the count is not started over
    // on the way.
    ASSERT_TRUE(harness->load_uri(kStart));
    // Let any further bounce happen; there must be none after the third.
    WebViewHarness::spin_for(std::chrono::seconds(3));
    EXPECT_EQ(harness->evaluate_string("location.href"), "https://app.talvo.ir/");
    EXPECT_EQ(harness->evaluate_string("document.title"), "launcher");
    // The first load and three bounces.
    EXPECT_EQ(portal_.requests("/app/skyfold").size(), 4u);
    auto stored = harness->evaluate_string("sessionStorage.getItem('talvo.scope.bounce')");
    // This has to be an ASSERT, since the next line dereferences the value.
    ASSERT_TRUE(stored);
    // The real clock is in use, so only the form of the time can be checked, while n must be
    // exactly 3.
    EXPECT_TRUE(std::regex_match(*stored, std::regex(R"(\{"n":3,"t":\d+\})"))) << *stored;
}

TEST_F(LauncherGuardOnPortal, InAChildFrameTheGuardOnlyDefinesScopeTarget) {
    // The frame has the same origin as the panel, which is what lets the test read frames[0] from
    // the top document.
    ASSERT_TRUE(portal_.script(
        {{"path", "/app/skyfold"},
         {"body", "<!doctype html><title>panel</title><iframe src=\"/\"></iframe>"}}));
    ASSERT_TRUE(
        portal_.script({{"path", "/"}, {"body", "<!doctype html><title>launcher</title>"}}));
    // Injected into every frame, as WebView2 does: the guard must see that it is not on top.
    auto harness = make_harness({boot_variables_script(kStart, "")}, PageNavigations::allow,
                                InjectInto::all_frames);
    ASSERT_TRUE(harness->load_uri(kStart));
    ASSERT_TRUE(WebViewHarness::spin_until(
        [&] {
            // While there is no frame yet, the expression gives the text "undefined" and the wait
            // goes on.
            return harness->evaluate_string("String(frames[0] && frames[0].document.readyState)") ==
                   "complete";
        },
        std::chrono::seconds(10)));
    // Leaves time for a wrong bounce, in the frame or in the window, to show itself before the
    // checks.
    WebViewHarness::spin_for(std::chrono::milliseconds(500));
    // The function in the frame proves that the script was injected there, so the frame staying on
    // the launcher is the guard's own decision.
    EXPECT_EQ(harness->evaluate_string("typeof frames[0].__tlScopeTarget"), "function");
    EXPECT_EQ(harness->evaluate_string("frames[0].location.href"), "https://app.talvo.ir/");
    EXPECT_EQ(harness->evaluate_string("location.href"), kStart);
    EXPECT_EQ(portal_.requests("/app/skyfold").size(), 1u);
}

}  // namespace
}  // namespace talvo
