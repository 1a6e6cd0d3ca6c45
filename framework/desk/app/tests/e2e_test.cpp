// The framework end to end: a real web view under Xvfb and openbox, pages from the asset store
// and from the test portal, the command channel, events, windows and exit codes.

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gdk/gdk.h>

#include "bed/main.hpp"
#include "bed/portal.hpp"
#include "bed/wait.hpp"
#include "desk/app/app.hpp"
#include "desk/commands/registry.hpp"
#include "test_app.hpp"
#include "test_pages.hpp"

namespace {

using namespace std::chrono_literals;
using desk::App;
using desk::AppBuilder;
using desk::Json;
using desk::WindowOptions;
using desk::testing::Reports;

// Options shared by the tests: without arguments, a window labelled "main" on the local index
// page. Tests that need another label or a portal address pass their own, since access depends on
// both.
WindowOptions main_window(desk::WindowUrl url = desk::AppPage{"index.html"},
                          std::string label = "main") {
    WindowOptions options;
    options.label = std::move(label);
    options.url = std::move(url);
    options.title = "desk test";
    return options;
}

// The parse result is dereferenced unchecked, so `path` and `host` must form a valid address;
// callers pass literals or the portal's own host constants.
desk::WindowUrl portal_page(const std::string& path, const std::string& host = bed::kPortalHost) {
    auto address = desk::url::parse(bed::portal_url(path, host));
    return desk::ExternalUrl{*address};
}

// The shape in which the test pages report a rejected call. It carries the `typeof` of the error,
// so an equality check also proves that the page got a plain string and not an Error object.
Json refused(const std::string& name) {
    return Json{{"type", "string"}, {"error", desk::access_refusal(name)}};
}

// The page itself makes the calls and files each outcome in `reports` under a name; `run` blocks
// until the app ends, and the expectations are then checked against what was filed. A new case
// therefore needs both a step in the page and an expectation here.
TEST(DeskChannel, LocalPageDrivesEveryPath) {
    Reports reports;
    std::optional<desk::testing::Watchdog> watchdog;
    auto code = AppBuilder()
                    .command_groups(desk::commands::add_core_groups)
                    .invoke_handler(desk::testing::test_handler(reports, true))
                    .setup([&](App& app) -> desk::Result<void> {
                        // The watchdog needs the App, which is first available in the set-up hook,
                        // yet it has to last beyond that hook. Hence the optional declared
                        // outside, filled here and emptied after `run`.
                        watchdog.emplace(app, 40s);
                        auto window = app.build_window(main_window());
                        if (!window) {
                            return desk::fail(window.error().message);
                        }
                        return {};
                    })
                    .run(desk::testing::test_description(
                        {{"/index.html", std::string(desk::test_pages::channel_html)}}));
    watchdog.reset();
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_EQ(*code, 0);
    // These two assertions come before the rest because the lines below dereference their reports
    // unchecked. A script error is printed with its own text, and a page that stopped halfway is
    // caught by the absent "done".
    ASSERT_FALSE(reports.get("error")) << reports.get("error")->dump();
    ASSERT_TRUE(reports.get("done"));

    // Ten values sent through the handler and back, compared as JSON text. Among them are a number
    // beyond 32 bits, a fraction, a U+2028 line separator, a character outside the basic plane and
    // a key that begins like `__proto__`, each of which could be damaged by careless quoting or
    // conversion.
    EXPECT_EQ(*reports.get("echo"),
              (Json{"null", "true", "false", "0", "-1.5", "12345678901", "\"text\"",
                    "\"\u00fc\u2028\U0001F600\"", "[1,\"a\",null]",
                    "{\"__proto__x\":1,\"a\":{\"b\":[1,2]}}"}));
    EXPECT_EQ(*reports.get("reject"), (Json{{"type", "string"}, {"error", "plain words"}}));
    // Two answers are kept apart from here on: a command the window may call but nobody handles is
    // "not found", while one it may not call gets the access refusal.
    EXPECT_EQ(*reports.get("not_found"),
              (Json{{"type", "string"}, {"error", "command granted_unknown not found"}}));
    EXPECT_EQ(*reports.get("group_not_found"),
              (Json{{"type", "string"}, {"error", "command window.set_size not found"}}));
    EXPECT_EQ(*reports.get("refused"), refused("not_granted"));
    EXPECT_EQ(*reports.get("refused_group"), refused("nosuch.command"));
    // The message names the argument at fault: 'name' when that key has the wrong type or is
    // missing, but 'args' when the arguments as a whole are not an object.
    EXPECT_EQ((*reports.get("arg_type"))["error"],
              "invalid args 'name' for command 'needs_string': expected a string");
    EXPECT_EQ((*reports.get("arg_missing"))["error"],
              "invalid args 'name' for command 'needs_string': missing required key name");
    EXPECT_EQ((*reports.get("arg_not_object"))["error"],
              "invalid args 'args' for command 'needs_string': arguments must be a JSON object");
    EXPECT_EQ(*reports.get("arg_ok"), (Json{{"ok", "n"}}));
    EXPECT_EQ(*reports.get("origin"), "local");
    EXPECT_EQ(*reports.get("task"), (Json{{"type", "string"}, {"error", "worker: boom"}}));

    // Comparing whole arrays checks order and number as well as content: a lost, repeated or
    // swapped event fails just as a wrong payload does.
    Json events = *reports.get("events");
    Json expected = Json::array();
    for (int n : {1, 2, 3}) {
        expected.push_back(Json{{"event", "test:ping"}, {"payload", {{"n", n}}}});
    }
    EXPECT_EQ(events, expected);
    EXPECT_EQ((*reports.get("bad_event"))["error"],
              "invalid args 'event' for command 'event.listen': event names may hold only "
              "letters, digits, '-', '/', ':' and '_'");
    EXPECT_EQ(*reports.get("raw_channel"), "undefined");
    EXPECT_EQ(reports.echo_calls, 10);  // the keyless requests never reached the handler
    EXPECT_EQ(*reports.get("frozen"), true);
}

// Pages on the portal report through POST /__report: windows and origins without a grant get

// The outcome each page reported to the portal, by the page's address.
std::map<std::string, Json> outcomes_by_page(bed::Portal& portal) {
    // Keyed by address, so a page that reports twice keeps its last outcome, and pages whose
    // outcomes are to be told apart need different addresses.
    std::map<std::string, Json> outcomes;
    for (const auto& request : portal.requests("/__report")) {
        // The portal records the posted body as a string, so the page's JSON has to be parsed a
        // second time.
        Json body = Json::parse(request["body"].get<std::string>());
        outcomes[body["page"]] = body["outcome"];
    }
    return outcomes;
}
// the access refusal, a granted window on the portal is a Remote origin.
TEST(DeskChannel, GrantsFollowWindowLabelAndOrigin) {
    bed::Portal portal;
    ASSERT_TRUE(portal.reset());
    // The script asks for its origin and posts either the value or the refusal, so both results
    // end in a report. It posts to a fixed host, which is cross-origin for the window on the other
    // host; a plain string body needs no preflight, and nobody reads the response.
    const std::string page = R"(<!doctype html><script>
        window.__DESK__.core.invoke("origin", {}).then(
            (value) => ({ ok: value }), (error) => ({ error, type: typeof error }))
          .then((outcome) => fetch("https://app.talvo.ir/__report", {
              method: "POST", body: JSON.stringify({ page: location.href, outcome }) }));
        </script>)";
    // Both paths serve the same page, so a different outcome can only come from the window's label
    // and address.
    for (const char* path : {"/granted", "/stranger"}) {
        ASSERT_TRUE(portal.script({{"path", path}, {"body", page}}));
    }
    Reports reports;
    std::optional<desk::testing::Watchdog> watchdog;
    std::thread checker;
    auto code =
        AppBuilder()
            .command_groups(desk::commands::add_core_groups)
            .invoke_handler(desk::testing::test_handler(reports, false))
            .setup([&](App& app) -> desk::Result<void> {
                watchdog.emplace(app, 40s);
                // One window has a granted label and address. The second changes the label, and
                // the third uses "main" on another host. Only the first may get an answer, which
                // shows that neither being on the portal nor having a known label is enough by
                // itself.
                for (auto [label, url] : std::vector<std::pair<std::string, desk::WindowUrl>>{
                         {"granted-1", portal_page("/granted")},
                         {"stranger", portal_page("/stranger")},
                         {"main", portal_page("/stranger", bed::kOtherHost)}}) {
                    if (auto window = app.build_window(main_window(url, label)); !window) {
                        return desk::fail(window.error().message);
                    }
                }
                // Waiting has to happen off the main thread, which must keep turning the loop for
                // the pages to load. The thread copies the App handle, and it calls `exit` even
                // when the wait times out, so that `run` returns.
                checker = std::thread([&portal, app] {
                    bed::wait_until([&] { return portal.requests("/__report").size() >= 3; }, 20s);
                    app.exit(0);
                });
                return {};
            })
            .run(desk::testing::test_description());
    checker.join();
    watchdog.reset();
    ASSERT_TRUE(code) << code.error().message;
    // Read after the loop has ended. A page that never reported has no entry, and `at` then
    // throws, which fails the test.
    const auto outcomes = outcomes_by_page(portal);
    EXPECT_EQ(outcomes.at("https://app.talvo.ir/granted"),
              (Json{{"ok", "remote:https://app.talvo.ir/granted"}}));
    EXPECT_EQ(outcomes.at("https://app.talvo.ir/stranger"), refused("origin"));
    EXPECT_EQ(outcomes.at("https://other.test/stranger"), refused("origin"));
}

// Calls "origin" from the document that `window` shows: "ok:" and the value, or "error:" and the
// refusal; "no answer" after 10 s.
std::string call_origin(const desk::Window& window) {
    // The promise is shared because this function may give up after 10 s while the script is still
    // pending; the callback's own reference keeps the promise alive for a late answer.
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> answered = answer->get_future();
    // A C callback takes only a plain pointer, so a heap-allocated shared_ptr travels as its user
    // data. Whoever ends up with `held` deletes it: the callback once the script has finished, or
    // this function if the posting is refused.
    auto* held = new std::shared_ptr<std::promise<std::string>>(answer);
    const bool posted = bool(window.with_webview([held](WebKitWebView* view) {
        // The text is run as the body of an async function, so WebKit awaits the call and hands
        // over the settled value. The length -1 means nul-terminated, and the null world name
        // selects the page's own script world, where `window.__DESK__` is looked up.
        webkit_web_view_call_async_javascript_function(
            view,
            "return await window.__DESK__.core.invoke('origin', {})"
            ".then((v) => 'ok:' + v, (e) => 'error:' + e);",
            -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes ownership back at once, so both ways out of the callback free it.
                std::unique_ptr<std::shared_ptr<std::promise<std::string>>> promise(
                    static_cast<std::shared_ptr<std::promise<std::string>>*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(source), result, &error);
                // A refused call does not come this way, because the script turns the rejection
                // into an "error:" string. Null means that the script itself could not be run or
                // threw.
                if (value == nullptr) {
                    (*promise)->set_value(std::string("script failed: ") + error->message);
                    g_error_free(error);
                    return;
                }
                char* text = jsc_value_to_string(value);
                (*promise)->set_value(text);
                g_free(text);
                g_object_unref(value);
            },
            held);
    }));
    if (!posted) {
        delete held;
        return "window gone";
    }
    // This blocks the calling thread while the answer arrives through the main loop, so
    // `call_origin` must be called from another thread; on the main thread it would wait the full
    // 10 s and report "no answer".
    if (answered.wait_for(10s) != std::future_status::ready) {
        return "no answer";
    }
    return answered.get();
}

// WebKit names a page that stands in place of a failed address (an error page) by that address;
// the page itself is a document of its own. Calls and Window::url() go by the document, and a
// load that has only started changes neither: the document still shown does not borrow the
// origin of the address being loaded.
TEST(DeskChannel, CallsGoByTheAddressOfTheDocumentShown) {
    bed::Portal portal;
    ASSERT_TRUE(portal.reset());
    const std::string page = R"(<!doctype html><script>
        window.__DESK__.core.invoke("origin", {}).then(
            (value) => ({ ok: value }), (error) => ({ error, type: typeof error }))
          .then((outcome) => fetch("https://app.talvo.ir/__report", {
              method: "POST", body: JSON.stringify({ page: location.href, outcome }) }));
        </script>)";
    ASSERT_TRUE(portal.script({{"path", "/granted"}, {"body", page}}));
    // The load of this address must begin but not finish, so that the window can be examined while
    // the previous document is still shown.
    ASSERT_TRUE(portal.script({{"path", "/stall"}, {"stall", "accept"}}));
    Reports reports;
    std::optional<desk::testing::Watchdog> watchdog;
    std::thread checker;
    // Both are written by the checker thread and read only after it is joined, so they need no
    // lock.
    std::vector<std::string> addresses;
    std::string during_load;
    auto code =
        AppBuilder()
            .invoke_handler(desk::testing::test_handler(reports, false))
            .setup([&](App& app) -> desk::Result<void> {
                watchdog.emplace(app, 40s);
                auto window = app.build_window(main_window(portal_page("/granted"), "granted-1"));
                if (!window) {
                    return desk::fail(window.error().message);
                }
                checker = std::thread([&, app, window = *window] {
                    // The portal keeps earlier requests, so `count` is the total so far: the first
                    // page is awaited with 1, the page that replaces it with 2.
                    auto reported = [&](std::size_t count) {
                        return bed::wait_until(
                            [&] { return portal.requests("/__report").size() >= count; }, 15s);
                    };
                    if (reported(1)) {
                        addresses.push_back(window.url().value_or("?"));
                        (void)window.with_webview([page](WebKitWebView* view) {
                            // The content is given the granted address as the one it stands in
                            // for, but `about:blank` as its base. The script therefore runs in a
                            // document whose `location.href` is `about:blank`, although the view
                            // was told the granted address. `page` is captured by value because
                            // the closure outlives this statement.
                            webkit_web_view_load_alternate_html(
                                view, page.c_str(), "https://app.talvo.ir/granted", "about:blank");
                        });
                    }
                    // The steps are nested, so a missing report skips what depends on it but still
                    // reaches `exit`. The shorter address list then fails the comparison at the
                    // end.
                    if (reported(2)) {
                        addresses.push_back(window.url().value_or("?"));
                        (void)window.with_webview([](WebKitWebView* view) {
                            webkit_web_view_load_uri(view, "https://app.talvo.ir/stall");
                        });
                        // Once the portal has the request, the load has certainly started; asking
                        // earlier could pass simply because nothing had happened yet.
                        bed::wait_until([&] { return !portal.requests("/stall").empty(); }, 10s);
                        addresses.push_back(window.url().value_or("?"));
                        during_load = call_origin(window);
                    }
                    app.exit(0);
                });
                return {};
            })
            .run(desk::testing::test_description());
    checker.join();
    watchdog.reset();
    ASSERT_TRUE(code) << code.error().message;
    const auto outcomes = outcomes_by_page(portal);
    EXPECT_EQ(outcomes.at("https://app.talvo.ir/granted"),
              (Json{{"ok", "remote:https://app.talvo.ir/granted"}}));
    // The window's label is the granted one throughout, so this refusal comes from the document's
    // address alone.
    EXPECT_EQ(outcomes.at("about:blank"), refused("origin"));
    EXPECT_EQ(during_load, "error:" + desk::access_refusal("origin"));
    // In order: the granted page, the page standing in for it, and that same page again while the
    // next load is pending.
    EXPECT_EQ(addresses, (std::vector<std::string>{"https://app.talvo.ir/granted", "about:blank",
                                                   "about:blank"}));
}

// Drives a window entirely from a worker thread while the main thread runs the loop. Failed checks
// are collected instead of asserted, so one failure does not hide the later ones and the worker
// still gets to `exit`; the list is read after the join.
TEST(DeskWindow, OperationsFromAnotherThread) {
    Reports reports;
    std::optional<desk::testing::Watchdog> watchdog;
    std::thread worker;
    std::vector<std::string> failures;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) {
            failures.push_back(what);
        }
    };
    auto code =
        AppBuilder()
            .command_groups(desk::commands::add_core_groups)
            .invoke_handler(desk::testing::test_handler(reports, false))
            .setup([&](App& app) -> desk::Result<void> {
                watchdog.emplace(app, 60s);
                auto options = main_window();
                // Differs from the 640 × 480 asked for later, so that check cannot pass on the
                // starting size.
                options.inner_size = {700, 500};
                auto window = app.build_window(options);
                if (!window) {
                    return desk::fail(window.error().message);
                }
                worker = std::thread([&, app, window = *window] {
                    check(!App::on_main_thread(), "worker is not the main thread");
                    // Handles compare equal when they mean the same window, here one found by
                    // label and one returned by `build_window`.
                    check(app.get_window("main") == window, "get_window finds main");
                    check(!app.get_window("other"), "no other window");
                    auto maximized = window.maximize();
                    check(bool(maximized),
                          "maximize: " + (maximized ? "" : maximized.error().message));
                    // The window manager applies the state in its own time, so a successful
                    // `maximize` says only that it was asked for, and the state is polled. The
                    // `value_or` defaults are the opposite of what is awaited, here and below, so
                    // a failed query counts as "not yet" and never as success.
                    check(
                        bed::wait_until([&] { return window.is_maximized().value_or(false); }, 10s),
                        "maximized under the window manager");
                    check(bool(window.unmaximize()), "unmaximize");
                    check(
                        bed::wait_until([&] { return !window.is_maximized().value_or(true); }, 10s),
                        "unmaximized");
                    check(bool(window.set_size({640, 480})), "set_size");
                    check(bed::wait_until(
                              [&] {
                                  // Width and height are read in one call and must match together;
                                  // an error from the query just means another round.
                                  auto size = window.inner_size();
                                  return size && size->width == 640 && size->height == 480;
                              },
                              10s),
                          "inner size 640x480");
                    check(bool(window.set_fullscreen(desk::Fullscreen::On)), "fullscreen");
                    check(bed::wait_until([&] { return window.is_fullscreen().value_or(false); },
                                          10s),
                          "fullscreen state");
                    check(bool(window.set_fullscreen(desk::Fullscreen::Off)), "unfullscreen");
                    check(bool(window.center()), "center");
                    check(bool(window.set_title("renamed")), "set_title");
                    // Decorations and visibility are checked once without polling, so a change
                    // must already show in the query that follows it. Fullscreen above is polled
                    // because it waits for the window manager.
                    check(window.is_decorated().value_or(false), "decorated");
                    check(bool(window.set_decorations(desk::Decorations::Off)), "decorations off");
                    check(!window.is_decorated().value_or(true), "undecorated");
                    check(window.is_visible().value_or(false), "visible");
                    check(bool(window.hide()), "hide");
                    check(!window.is_visible().value_or(true), "hidden");
                    check(bool(window.show()), "show");
                    check(bool(window.set_focus()), "focus");
                    check(bed::wait_until(
                              [&] {
                                  // Polled because the page may still be loading when the worker
                                  // gets here.
                                  return window.url().value_or("") == "desk://localhost/index.html";
                              },
                              10s),
                          "url");
                    // A true result from `with_webview` says only that the closure was accepted.
                    // The flag shows that it ran and got a view; it is atomic because it is set on
                    // another thread.
                    std::atomic<bool> ran{false};
                    check(bool(window.with_webview(
                              [&](WebKitWebView* view) { ran = view != nullptr; })),
                          "with_webview");
                    check(bed::wait_until([&] { return ran.load(); }, 5s), "with_webview ran");
                    // A code other than 0 shows that the value given here is the one `run`
                    // returns, and not the 0 of an ordinary close.
                    app.exit(3);
                });
                return {};
            })
            .run(desk::testing::test_description({{"/index.html", "<!doctype html><p>hi</p>"}}));
    worker.join();
    watchdog.reset();
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_EQ(*code, 3);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// Nothing calls `exit` here: closing the only window has to end the loop by itself, with code 0.
// The test then uses handles that outlived the loop, which is why the window and the App are kept
// outside the set-up hook.
TEST(DeskApp, ClosingTheLastWindowGivesZero) {
    Reports reports;
    std::optional<desk::testing::Watchdog> watchdog;
    std::optional<desk::Window> kept;
    std::optional<App> app_handle;
    bed::Portal portal;
    ASSERT_TRUE(portal.reset());
    // The page is local but its image is on the portal, so the request for the image tells the
    // test that the page has been read.
    const std::string closing_page =
        "<p>x</p><img src=\"" + bed::portal_url("/closing/image") + "\">";
    std::thread closer;
    auto code = AppBuilder()
                    .command_groups(desk::commands::add_core_groups)
                    .setup([&](App& app) -> desk::Result<void> {
                        watchdog.emplace(app, 30s);
                        app_handle = app;
                        auto window = app.build_window(main_window());
                        if (!window) {
                            return desk::fail(window.error().message);
                        }
                        kept = *window;
                        // Closed once its page is in (its image is asked for), as a user
                        // would.
                        closer = std::thread([&portal, window = *window] {
                            (void)portal.wait_for_request("/closing/image", 10s);
                            (void)window.close();
                        });
                        return {};
                    })
                    .run(desk::testing::test_description({{"/index.html", closing_page}}));
    // The thread exists only if the window was built, and joining one that was never started would
    // throw.
    if (closer.joinable()) {
        closer.join();
    }
    watchdog.reset();
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_EQ(*code, 0);
    // Afterwards the handles fail cleanly instead of waiting for a loop that is gone.
    auto late = kept->maximize();
    // The error names the window's end and not the loop's, although both are gone by now.
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "window closed");
    // Work offered after the end is refused at once, both a plain post and a new window.
    EXPECT_FALSE(app_handle->post([] {}));
    EXPECT_FALSE(app_handle->build_window(main_window()));
}

// A failed set-up is not an error of `run` itself: the result holds a value, exit code 101, and
// the reason goes to stderr with the "desk: set-up failed" prefix.
TEST(DeskApp, FailingSetupGives101) {
    ::testing::internal::CaptureStderr();
    auto code = AppBuilder()
                    .command_groups(desk::commands::add_core_groups)
                    .setup([](App&) -> desk::Result<void> { return desk::fail("no luck"); })
                    .run(desk::testing::test_description());
    // Capturing ends before the first assertion, because a failed ASSERT leaves the function and
    // would leave stderr captured.
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_EQ(*code, 101);
    EXPECT_NE(err.find("desk: set-up failed: no luck\n"), std::string::npos) << err;
}

// Work started from the toolkit-ready hook must meet a toolkit that is done with its
// process-wide set-up, so the hook runs on the calling thread once the display is open, and
// before the set-up hook.
TEST(DeskApp, ToolkitReadyRunsOnTheMainThreadBetweenToolkitAndSetup) {
    // The set-up hook fails on purpose: both hooks have run by then, and `run` ends without a
    // window or a watchdog.
    std::vector<std::string> order;
    bool display_open = false;
    std::thread::id hook_thread;
    ::testing::internal::CaptureStderr();
    auto code = AppBuilder()
                    .toolkit_ready([&] {
                        order.push_back("toolkit ready");
                        // GDK has no default display until one is opened, so a non-null answer
                        // proves the toolkit was started before the hook.
                        display_open = gdk_display_get_default() != nullptr;
                        hook_thread = std::this_thread::get_id();
                    })
                    .setup([&](App&) -> desk::Result<void> {
                        order.push_back("setup");
                        return desk::fail("done");
                    })
                    .run(desk::testing::test_description());
    (void)::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(code) << code.error().message;
    // Comparing the whole list also shows that each hook ran exactly once.
    EXPECT_EQ(order, (std::vector<std::string>{"toolkit ready", "setup"}));
    EXPECT_TRUE(display_open);
    // `run` was called on this thread, so the hook must have recorded the same id.
    EXPECT_EQ(hook_thread, std::this_thread::get_id());
}

// Judges the clearing by what the server receives: one page sets a cookie, a visit before clearing
// must send it, and a visit afterwards must not.
TEST(DeskWindow, ClearBrowsingDataRemovesCookies) {
    bed::Portal portal;
    ASSERT_TRUE(portal.reset());
    // The cookie is given an hour to live, so its absence later cannot be put down to expiry. The
    // image in the body gives the worker a second request to wait for.
    ASSERT_TRUE(portal.script({{"path", "/set"},
                               {"body", "<p>set</p><img src=\"/set/image\">"},
                               {"headers",
                                {{"content-type", "text/html"},
                                 {"set-cookie", "sid=abc; Path=/; Secure; Max-Age=3600"}}}}));
    std::optional<desk::testing::Watchdog> watchdog;
    std::thread worker;
    std::vector<std::string> failures;
    auto code = AppBuilder()
                    .command_groups(desk::commands::add_core_groups)
                    .setup([&](App& app) -> desk::Result<void> {
                        watchdog.emplace(app, 60s);
                        auto window = app.build_window(main_window(portal_page("/set")));
                        if (!window) {
                            return desk::fail(window.error().message);
                        }
                        worker = std::thread([&, app, window = *window] {
                            // Returns the recorded request, or nothing after 10 s. Each path is
                            // used once, so the wait cannot be met by an earlier visit. The paths
                            // are not scripted because only the request's headers matter.
                            auto visit = [&](const std::string& path) -> std::optional<Json> {
                                (void)window.navigate(*desk::url::parse(bed::portal_url(path)));
                                return portal.wait_for_request(path, 10s);
                            };
                            // Keeps two cases apart: a request without a cookie gives an empty
                            // string, a request that never came gives "(no request)". Otherwise a
                            // navigation that failed would look like a cleared cookie.
                            auto cookie_of = [](const std::optional<Json>& request) {
                                return request ? request->value("/headers/cookie"_json_pointer,
                                                                std::string())
                                               : std::string("(no request)");
                            };
                            // The page's own image comes after the page, and so after its
                            // cookie.
                            portal.wait_for_request("/set/image", 10s);
                            auto before = visit("/before");
                            if (cookie_of(before) != "sid=abc") {
                                failures.push_back("before: " + cookie_of(before));
                            }
                            // The blocking form, allowed here because this is not the main thread.
                            // The next visit starts only after it returns.
                            auto cleared = window.clear_browsing_data();
                            if (!cleared) {
                                failures.push_back(cleared.error().message);
                            }
                            auto after = visit("/after");
                            if (!after || cookie_of(after) != "") {
                                failures.push_back("after: " + cookie_of(after));
                            }
                            app.exit(0);
                        });
                        return {};
                    })
                    .run(desk::testing::test_description());
    worker.join();
    watchdog.reset();
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// On the main thread the blocking form refuses (it would have to turn the loop from inside
// itself); the asynchronous form answers later, and a navigation from its callback goes out
// without the cleared cookie.
TEST(DeskWindow, ClearBrowsingDataThenAnswersOnTheMainThread) {
    bed::Portal portal;
    ASSERT_TRUE(portal.reset());
    ASSERT_TRUE(portal.script({{"path", "/set"},
                               {"body", "<p>set</p>"},
                               {"headers",
                                {{"content-type", "text/html"},
                                 {"set-cookie", "sid=abc; Path=/; Secure; Max-Age=3600"}}}}));
    std::optional<desk::testing::Watchdog> watchdog;
    std::thread worker;
    std::vector<std::string> failures;  // written by the worker only, read after the join
    std::string main_thread_failure;    // written on the main thread only
    auto code =
        AppBuilder()
            .setup([&](App& app) -> desk::Result<void> {
                watchdog.emplace(app, 60s);
                auto window = app.build_window(main_window(portal_page("/set")));
                if (!window) {
                    return desk::fail(window.error().message);
                }
                worker = std::thread([&, app, window = *window] {
                    portal.wait_for_request("/set", 10s);
                    // The portal sees the request before the web view has received the answer, and
                    // this page has no image to wait for, so the cookie is given a moment to be
                    // stored.
                    std::this_thread::sleep_for(300ms);
                    (void)window.navigate(*desk::url::parse(bed::portal_url("/before")));
                    auto before = portal.wait_for_request("/before", 10s);
                    // Without this check the empty cookie expected at the end would prove nothing,
                    // since it might never have been set.
                    if (!before ||
                        before->value("/headers/cookie"_json_pointer, std::string()) != "sid=abc") {
                        failures.push_back("the cookie was not set before clearing");
                    }
                    // Moves the next steps onto the main thread. The window handle is copied,
                    // because the closure runs after this statement has returned.
                    const bool posted = app.post([&, window] {
                        // The test is inverted: success of the blocking form is the failure here.
                        if (window.clear_browsing_data()) {
                            main_thread_failure = "the blocking clear ran on the main thread";
                        }
                        // There are two results to check. `started` says whether clearing could
                        // begin; `outcome` reaches the callback later, when it is finished. The
                        // callback navigates even after an error, so the worker gets its request
                        // and need not wait out the 10 s.
                        auto started = window.clear_browsing_data_then(
                            [&, window](desk::Result<void> outcome) {
                                if (!outcome) {
                                    main_thread_failure = outcome.error().message;
                                }
                                (void)window.navigate(*desk::url::parse(bed::portal_url("/after")));
                            });
                        if (!started) {
                            main_thread_failure = started.error().message;
                        }
                    });
                    if (!posted) {
                        failures.push_back("could not post");
                    }
                    auto after = portal.wait_for_request("/after", 10s);
                    const std::string cookie =
                        after ? after->value("/headers/cookie"_json_pointer, std::string())
                              : std::string("(no request)");
                    // "(no request)" is not empty either, so a navigation that never happened
                    // fails as well.
                    if (cookie != "") {
                        failures.push_back("after: " + cookie);
                    }
                    app.exit(0);
                });
                return {};
            })
            .run(desk::testing::test_description());
    worker.join();
    watchdog.reset();
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    // Written by closures on the main thread, which is also the thread that called `run`, so it
    // can be read here without a lock.
    EXPECT_EQ(main_thread_failure, "");
}

}  // namespace

// The windows need an X display and several tests need the portal, so both parts are asked for.
BED_TEST_MAIN_WITH(bed::Parts::x | bed::Parts::portal)
