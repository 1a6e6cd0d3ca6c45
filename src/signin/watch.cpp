#include "signin/watch.hpp"

#include <pthread.h>

#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "desk/core/errno_text.hpp"
#include "desk/core/guard.hpp"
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
        bool keep_watching = false;
        // An exception may not end the process from the watcher thread.
        desk::guarded("the signed-out-elsewhere watch", [&] {
            keep_watching = check_signed_out_elsewhere(capture.window, capture.start_address);
        });
        if (!keep_watching) {
            return;
        }
    }
}

// The watcher sleeps and reads one small file; 2 MiB of stack is plenty.
constexpr std::size_t kWatcherStack = 2 * 1024 * 1024;

void* run_watcher(void* raw) {
    std::unique_ptr<WatchCapture> capture(static_cast<WatchCapture*>(raw));
    signed_out_watcher(std::move(*capture));
    return nullptr;
}

// Starts the watcher on a detached thread with a 2 MiB stack; the error text when it can't.
std::optional<std::string> start_watcher(WatchCapture capture) {
    auto owned = std::make_unique<WatchCapture>(std::move(capture));
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kWatcherStack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int started = pthread_create(&thread, &attr, run_watcher, owned.get());
    pthread_attr_destroy(&attr);
    if (started != 0) {
        return desk::errno_text(started);
    }
    owned.release();  // the thread owns it now
    return std::nullopt;
}

void on_main_window_event(const WatchCapture& capture, const desk::WindowEvent& event) {
    if (event.kind == desk::WindowEvent::Kind::Focused && event.focused) {
        (void)check_signed_out_elsewhere(capture.window, capture.start_address);
    }
}

}  // namespace

bool check_signed_out_elsewhere(const desk::Window& main_window, const std::string& start_address) {
    const std::int64_t marker = ss::read_signed_out_at(ss::signin_dir());
    // When the focus handler and the watcher thread meet the same newer marker, only the one
    // that moves the value on reacts to it.
    if (!claim_newer_marker(last_signed_out_seen, marker)) {
        // Reading the address only tests that the web view still exists.
        return main_window.url().has_value();
    }
    write_signin_log(
        "signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    const auto address = desk::url::parse(start_address);
    if (!address) {
        (void)main_window.clear_browsing_data_then([](desk::Result<void>) {});
        return main_window.url().has_value();
    }
    // The navigation follows the clearing (whatever its outcome), on the main thread.
    return main_window
        .clear_browsing_data_then([main_window, target = *address](desk::Result<void>) {
            (void)main_window.navigate(target);
        })
        .has_value();
}

desk::Result<void> install_signout_watch(const desk::Window& main_window,
                                         const std::string& start_address) {
    std::string owned_start = start_address;
    if (!shared_signin_enabled()) {
        return {};
    }
    main_window.on_event(
        [capture = WatchCapture{main_window, owned_start}](const desk::WindowEvent& event) {
            // A listener runs inside the event loop; nothing may escape it.
            desk::guarded("signed-out watch", [&] { on_main_window_event(capture, event); });
        });
    if (auto failure = start_watcher(WatchCapture{main_window, std::move(owned_start)})) {
        return desk::fail("cannot start the signed-out-elsewhere watcher: " + *failure);
    }
    return {};
}

}  // namespace talvo
