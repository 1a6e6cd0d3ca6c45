// The offline page in the program's own main window, in process: the set-up hook builds the
// window with the application's manifest and dispatcher, and the test calls commands from the
// page the window shows, first the panel, then the offline page that replaces it.

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bed/main.hpp"
#include "bed/portal.hpp"
#include "bed/wait.hpp"
#include "desk/app/app.hpp"
#include "main/dispatcher.hpp"
#include "main/setup.hpp"
#include "manifest/app_manifest.hpp"

namespace talvo {
namespace {

using namespace std::chrono_literals;

constexpr char kStart[] = "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2";

// Runs once the script has settled. It owns the promise passed as `data` and must delete it on
// both paths; the waiting future keeps the shared state alive, so deleting right after set_value
// is fine.
void on_called(GObject* view, GAsyncResult* result, gpointer data) {
    auto* answer = static_cast<std::promise<std::string>*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
    if (value == nullptr) {
        answer->set_value(std::string("script failed: ") + (error ? error->message : "?"));
        g_clear_error(&error);
    } else {
        // The string is a fresh allocation and the value a reference handed over by the finish
        // call, so both are released here.
        char* text = jsc_value_to_string(value);
        answer->set_value(text ? text : "");
        g_free(text);
        g_object_unref(value);
    }
    delete answer;
}

// Calls `command` through the page interface of the document `window` shows: "ok:" and the
// JSON value, or "error:" and the refusal.
std::string call_from_page(const desk::Window& window, const std::string& command) {
    // On the heap, because the answer may arrive after this function has given up and returned;
    // on_called then still needs a live promise.
    auto* answer = new std::promise<std::string>();
    std::future<std::string> answered = answer->get_future();
    // Both outcomes are folded into a resolved string, so a refusal arrives as text and not as a
    // script failure. A null result becomes "ok:null". The command is pasted in without quoting,
    // so pass plain command names only.
    const std::string body = "return await window.__DESK__.core.invoke(\"" + command +
                             "\", {}).then((v) => 'ok:' + JSON.stringify(v), (e) => 'error:' + e);";
    if (!window.with_webview([answer, body](WebKitWebView* view) {
            webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr,
                                                           nullptr, nullptr, on_called, answer);
        })) {
        // Here the closure is taken as not run, so on_called will not come and the promise has to
        // be freed here.
        delete answer;
        return "window gone";
    }
    // This blocks the calling thread, while the answer is delivered through the GTK main loop.
    // Calling it on the main thread would hold up its own answer until the 10 seconds are over.
    if (answered.wait_for(10s) != std::future_status::ready) {
        return "no answer";  // the promise stays with the pending call
    }
    return answered.get();
}

TEST(OfflinePageInTheMainWindow, ACallFromItIsRefusedWhereThePanelWasAdmitted) {
    bed::Portal portal;
    ASSERT_TRUE(portal.up());
    ASSERT_TRUE(portal.reset());
    ASSERT_TRUE(portal.script({{"path", "/app/skyfold"}, {"body", "<!doctype html><p>panel"}}));
    ::setenv("TALVO_SHARED_SIGNIN", "0", 1);

    auto description = application_manifest(embedded_assets());
    ASSERT_TRUE(description) << description.error().message;
    // The checker thread writes these strings and the test reads them after join(), so they need
    // no lock.
    std::string from_panel;
    std::string from_offline_page;
    std::string speech_from_offline_page;
    std::string offline_address;
    std::thread checker;
    auto code =
        desk::AppBuilder()
            .invoke_handler(make_invoke_handler())
            .setup([&](desk::App& app) -> desk::Result<void> {
                BootLanguageLookup boot_language(app.description());
                if (auto set_up = setup_app(BootCapture{"Skyfold", kStart}, boot_language, app);
                    !set_up) {
                    return set_up;
                }
                // The calls need the main loop running, so they are made from a thread of their
                // own while run() keeps the main thread. The app is captured by copy, as the
                // hook's parameter is only a reference.
                checker = std::thread([&, app] {
                    const auto window = app.get_window("main");
                    if (!window) {
                        app.exit(1);
                        return;
                    }
                    // Once the panel's document is there, its call is admitted.
                    bed::wait_until(
                        [&] {
                            // Early calls may hit a page that is not ready, so the call is
                            // repeated. The last answer is kept, and the check at the end shows it
                            // if the wait runs out.
                            from_panel = call_from_page(*window, "talvo_app_ready");
                            return from_panel == "ok:null";
                        },
                        20s, 200ms);
                    (void)portal.down();
                    (void)window->navigate(*desk::url::parse(kStart));
                    bed::wait_until([&] { return window->url().value_or("") == "about:blank"; },
                                    20s);
                    // Read again after the wait, so that a timeout shows up as the address the
                    // window really had.
                    offline_address = window->url().value_or("");
                    // The same command that the panel was just granted, from the same window: only
                    // the document has changed.
                    from_offline_page = call_from_page(*window, "talvo_app_ready");
                    speech_from_offline_page = call_from_page(*window, "tts_available");
                    app.exit(0);
                });
                return {};
            })
            .run(std::move(*description));
    // The thread uses locals of this test by reference, and an ASSERT that returned with it still
    // joinable would end the program. The join therefore comes before the checks.
    checker.join();
    (void)portal.up();
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_EQ(from_panel, "ok:null");
    EXPECT_EQ(offline_address, "about:blank");
    EXPECT_EQ(from_offline_page, "error:" + desk::access_refusal("talvo_app_ready"));
    EXPECT_EQ(speech_from_offline_page, "error:" + desk::access_refusal("tts_available"));
}

}  // namespace
}  // namespace talvo

BED_TEST_MAIN_WITH(bed::Parts::x | bed::Parts::portal)
