#include "signin/watch.hpp"

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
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

// What the listener and the thread each hold: the main window, weakly (the window holds the
// listener, and the application holds the thread), and the start address (never the hand-off
// address).
struct WatchCapture {
    std::weak_ptr<desk::Window::Impl> window;
    std::string start_address;

    std::optional<desk::Window> main_window() const {
        auto impl = window.lock();
        if (!impl) {
            return std::nullopt;
        }
        return desk::Window(std::move(impl));
    }
};

// The watcher thread, owned by the application as managed state: it checks every WATCH_INTERVAL
// until the main window is gone, and the application's end stops it and joins it. It holds no
// reference to the application, so the application always ends on the main thread.
class SignoutWatcher {
  public:
    explicit SignoutWatcher(WatchCapture capture) : capture_(std::move(capture)) {}
    SignoutWatcher(const SignoutWatcher&) = delete;
    SignoutWatcher& operator=(const SignoutWatcher&) = delete;
    ~SignoutWatcher() {
        if (!started_) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        pthread_join(thread_, nullptr);
    }

    // The error text when the thread cannot be started.
    std::optional<std::string> start() {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, kWatcherStack);
        const int started = pthread_create(&thread_, &attr, run, this);
        pthread_attr_destroy(&attr);
        if (started != 0) {
            return desk::errno_text(started);
        }
        started_ = true;
        return std::nullopt;
    }

  private:
    // The watcher sleeps and reads one small file; 2 MiB of stack is plenty.
    static constexpr std::size_t kWatcherStack = 2 * 1024 * 1024;

    static void* run(void* self) {
        static_cast<SignoutWatcher*>(self)->watch();
        return nullptr;
    }

    void watch() {
        while (true) {
            {
                std::unique_lock lock(mutex_);
                if (wake_.wait_for(lock, WATCH_INTERVAL, [this] { return stopping_; })) {
                    return;
                }
            }
            bool keep_watching = false;
            // An exception may not end the process from the watcher thread.
            desk::guarded("the signed-out-elsewhere watch", [&] {
                auto window = capture_.main_window();
                keep_watching =
                    window && check_signed_out_elsewhere(*window, capture_.start_address);
            });
            if (!keep_watching) {
                return;
            }
        }
    }

    const WatchCapture capture_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool started_ = false;
    pthread_t thread_{};
};

void on_main_window_event(const WatchCapture& capture, const desk::WindowEvent& event) {
    if (event.kind == desk::WindowEvent::Kind::Focused && event.focused) {
        if (auto window = capture.main_window()) {
            (void)check_signed_out_elsewhere(*window, capture.start_address);
        }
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

desk::Result<void> install_signout_watch(const desk::App& app, const desk::Window& main_window,
                                         const std::string& start_address) {
    if (!shared_signin_enabled()) {
        return {};
    }
    const WatchCapture capture{main_window.impl(), start_address};
    main_window.on_event([capture](const desk::WindowEvent& event) {
        // A listener runs inside the event loop; nothing may escape it.
        desk::guarded("signed-out watch", [&] { on_main_window_event(capture, event); });
    });
    auto watcher = std::make_shared<SignoutWatcher>(capture);
    if (auto failure = watcher->start()) {
        return desk::fail("cannot start the signed-out-elsewhere watcher: " + *failure);
    }
    // The application's end stops and joins it; a second watch keeps the first.
    (void)app.manage(std::move(watcher));
    return {};
}

}  // namespace talvo
