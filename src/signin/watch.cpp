#include "signin/watch.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "shared_signin/dir.hpp"
#include "shared_signin/marker.hpp"
#include "signin/last_seen.hpp"
#include "signin/log.hpp"
#include "signin/switch.hpp"

namespace talvo {
namespace {

namespace ss = shared_signin;

// What the listener and the thread each own: the main window and the start address (never the
// hand-off address).
struct WatchCapture {
    desk::Window window;
    std::string start_address;
};

void signed_out_watcher(WatchCapture capture) {
    while (true) {
        std::this_thread::sleep_for(WATCH_INTERVAL);
        try {
            if (!check_signed_out_elsewhere(capture.window, capture.start_address)) {
                return;
            }
        } catch (...) {
            return;  // an exception may not end the process from a detached thread
        }
    }
}

void on_main_window_event(const WatchCapture& capture, const desk::WindowEvent& event) {
    if (event.kind == desk::WindowEvent::Kind::Focused && event.focused) {
        (void)check_signed_out_elsewhere(capture.window, capture.start_address);
    }
}

}  // namespace

bool check_signed_out_elsewhere(const desk::Window& main_window, const std::string& start_address) {
    const std::int64_t marker = ss::read_signed_out_at(ss::signin_dir());
    const std::int64_t seen = last_signed_out_seen.load();
    if (marker <= seen) {
        // Reading the address only tests that the web view still exists.
        return main_window.url().has_value();
    }
    last_signed_out_seen.exchange(marker);
    write_signin_log(
        "signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    (void)main_window.clear_browsing_data();
    if (const auto address = desk::url::parse(start_address)) {
        return main_window.navigate(*address).has_value();
    }
    return main_window.url().has_value();
}

desk::Result<void> install_signout_watch(const desk::Window& main_window,
                                         const std::string& start_address) {
    std::string owned_start = start_address;
    if (!shared_signin_enabled()) {
        return {};
    }
    main_window.on_event(
        [capture = WatchCapture{main_window, owned_start}](const desk::WindowEvent& event) {
            try {
                on_main_window_event(capture, event);
            } catch (...) {
                // A listener runs inside the event loop; nothing may escape it.
            }
        });
    try {
        std::thread(signed_out_watcher, WatchCapture{main_window, std::move(owned_start)}).detach();
    } catch (const std::system_error& error) {
        return desk::fail(std::string("cannot start the signed-out-elsewhere watcher: ") +
                          error.what());
    }
    return {};
}

}  // namespace talvo
