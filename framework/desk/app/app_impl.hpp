#pragma once

// The application's shared core, behind the `App` handle. Framework-internal.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "desk/app/app.hpp"
#include "desk/app/command_registry.hpp"
#include "desk/app/main_queue.hpp"
#include "desk/glib/glib_ptr.hpp"

namespace desk {

struct App::Impl {
    AppDescription description;
    InvokeHandler handler;
    std::string invoke_key;
    CommandRegistry registry;

    detail::MainQueue queue;
    tasks::Runtime runtime;

    // Main thread only.
    GMainLoop* loop = nullptr;
    glib::ObjectPtr<WebKitWebContext> web_context;
    glib::ObjectPtr<WebKitWebsiteDataManager> data_manager;
    bool setup_done = false;

    std::atomic<bool> exit_requested{false};
    std::atomic<int> exit_code{0};

    std::mutex state_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states;

    std::mutex windows_mutex;
    std::vector<std::shared_ptr<Window::Impl>> windows;  // in creation order

    // WebKit objects whose last reference was dropped off the main thread after the loop had
    // closed; released on the main thread at teardown.
    std::mutex teardown_mutex;
    std::vector<GObject*> teardown_releases;
    void release_on_teardown(GObject* object);

    std::shared_ptr<Window::Impl> find_window(std::string_view label);
    void remove_window(const Window::Impl* window);

    // Runs `call` on the main thread and gives its result; from the main thread directly.
    template <class R>
    Result<R> call_on_main(std::function<Result<R>()> call) {
        if (App::on_main_thread()) {
            return call();
        }
        auto slot = std::make_shared<detail::SyncSlot<Result<R>>>();
        auto guard = std::make_shared<detail::SlotGuard<Result<R>>>(slot);
        bool posted = queue.post([guard, call = std::move(call)] { guard->slot->set(call()); });
        if (!posted) {
            return fail(detail::kLoopGone);
        }
        guard.reset();
        auto answer = slot->wait([this] { return queue.is_open(); });
        if (!answer) {
            return fail(detail::kLoopGone);
        }
        return std::move(*answer);
    }
};

// The main thread of the running application (set by AppBuilder::run).
void set_main_thread(std::thread::id id);

}  // namespace desk
