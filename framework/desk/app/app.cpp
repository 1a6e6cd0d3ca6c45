/*
 * Builds the application, runs its event loop and takes it apart again. The builder collects hooks
 * and handlers, and its run creates one shared core, prepares the web context that serves the
 * application's assets, and enters a GLib main loop on the calling thread. App handles share that
 * core: managed state and the window list sit behind mutexes, while window building and event
 * delivery are passed to the main thread through the core's queue. The loop ends on an exit
 * request or when the last window is removed, whichever sets the exit flag first. Teardown then
 * follows a fixed order, because tasks, windows and WebKit objects depend on one another.
 */
#include "desk/app/app.hpp"

#include <cstdio>
#include <mutex>

#include "desk/app/app_impl.hpp"
#include "desk/app/channel.hpp"
#include "desk/app/event_hub.hpp"
#include "desk/app/invocation_impl.hpp"
#include "desk/app/web_extension.hpp"
#include "desk/app/window_impl.hpp"
#include "desk/core/guard.hpp"
#include "desk/webext/protocol.hpp"

namespace desk {

namespace {

// A default-constructed id means that no application is running. The run sets it before entering
// the loop and clears it at the end.
std::atomic<std::thread::id> g_main_thread{};

// Faults caught at the framework's edges go to the GLib log, beside GTK's own complaints.
void log_fault(std::string_view where, std::string_view what) noexcept {
    // A string_view need not end in NUL, so each length is passed as the precision of its %.*s.
    g_critical("%.*s: unexpected fault: %.*s", int(where.size()), where.data(), int(what.size()),
               what.data());
}

// ---- the application's own origin: desk://localhost/... -----------------------------------

void finish_with(WebKitURISchemeRequest* request, int status, std::string body,
                 std::string_view content_type) {
    // The body moves to the heap because the GBytes points into it without copying. The free
    // function deletes the string with the last reference, which may be long after this function
    // has returned.
    auto* bytes = new std::string(std::move(body));
    GBytes* data = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        bytes);
    gsize size = g_bytes_get_size(data);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(size));
    webkit_uri_scheme_response_set_status(response, guint(status), nullptr);
    std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only the references made here; the request holds its own on the response, and
    // through it on the stream and the bytes.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
}

void on_desk_uri_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    const bool done = guarded("desk scheme request", [&] {
        auto* app = static_cast<App::Impl*>(data);
        auto address = url::parse(webkit_uri_scheme_request_get_uri(request));
        if (!address || address->hostname() != "localhost") {
            return finish_with(request, 404, "", "text/plain");
        }
        std::string key = address->pathname();
        // Folder addresses map to their index page: "/docs/" becomes "/docs/index.html" and an
        // empty path becomes "/index.html".
        if (key.empty() || key.back() == '/') {
            key += key.empty() ? "/index.html" : "index.html";
        }
        auto asset = app->description.assets.get(key);
        // The lookup has two layers: a failed read gives 500, while a successful lookup that finds
        // no such asset gives 404 below.
        if (!asset) {
            return finish_with(request, 500, "", "text/plain");
        }
        if (!asset->has_value()) {
            return finish_with(request, 404, "", "text/plain");
        }
        std::string type(mime_type_for(key));
        // Text and JSON are labelled as UTF-8 so that WebKit does not fall back to another
        // encoding: "text/html" goes out as "text/html; charset=utf-8".
        if (type.rfind("text/", 0) == 0 || type == "application/json") {
            type += "; charset=utf-8";
        }
        finish_with(request, 200, std::move(**asset), type);
    });
    // An exception in the closure leaves the request unanswered, so it is finished with an error
    // here; otherwise the page's load would stay pending.
    if (!done) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "asset unavailable");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
}

std::string user_folder(const gchar* base, const std::string& identifier) {
    glib::CharPtr path(g_build_filename(base, identifier.c_str(), nullptr));
    return path.str();
}

// Every web process of the context loads the framework's extension, which gives the top-level
// documents the page interface.
void load_web_extension(App::Impl& app, const std::string& module_dir) {
    // The extension receives three strings: the build id, the invoke key and the page script. The
    // channel ignores calls that do not carry this same key. This must run before the context
    // starts its first web process, since the extension is loaded when such a process starts.
    std::string_view script = channel::page_interface_script();
    std::string script_text(script);
    webkit_web_context_set_web_extensions_directory(app.web_context.get(), module_dir.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        app.web_context.get(),
        g_variant_new("(sss)", webext::kBuildId, app.invoke_key.c_str(), script_text.c_str()));
}

// The data manager comes first because the context is created from it. The scheme handler keeps a
// raw pointer to `app`, so the core must outlive the context's requests.
void build_web_context(App::Impl& app) {
    const std::string& identifier = app.description.identifier;
    std::string data = user_folder(g_get_user_data_dir(), identifier);
    std::string cache = user_folder(g_get_user_cache_dir(), identifier);
    app.data_manager =
        glib::ObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    glib::CharPtr cookies(g_build_filename(data.c_str(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(app.data_manager.get()), cookies.get(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    app.web_context = glib::ObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(app.data_manager.get()));
    std::string scheme(channel::kLocalScheme);
    webkit_web_context_register_uri_scheme(app.web_context.get(), scheme.c_str(),
                                           on_desk_uri_scheme_request, &app, nullptr);
    WebKitSecurityManager* security =
        webkit_web_context_get_security_manager(app.web_context.get());
    // Secure keeps the scheme's resources from counting as mixed content; CORS-enabled lets
    // cross-origin requests to the scheme be made under the CORS rules.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// Owned by the idle source, whose destroy function deletes it. The shared pointer keeps the core
// alive until then.
struct SetupCall {
    std::shared_ptr<App::Impl> app;
    SetupHook hook;
    std::string failure;  // a start-up failure found before the hook could run
};

// Runs once, inside the loop, so the hook can use the main thread and a running queue. A start-up
// failure skips the hook but takes the same reporting path as a failing one.
gboolean run_setup(gpointer data) {
    auto* call = static_cast<SetupCall*>(data);
    auto& app = call->app;
    std::string failure = call->failure;
    const bool ran = guarded("set-up hook", [&] {
        App handle(app);
        if (failure.empty() && call->hook) {
            auto done = call->hook(handle);
            if (!done) {
                failure = done.error().message;
            }
        }
    });
    if (!ran) {
        failure = "the set-up hook ended abnormally";
    }
    app->setup_done = true;
    if (!failure.empty()) {
        std::fprintf(stderr, "desk: set-up failed: %s\n", failure.c_str());
        App(app).exit(101);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void set_main_thread(std::thread::id id) {
    g_main_thread = id;
}

std::string_view framework_version() {
    return "0.1.0";
}

// ---- App::Impl ------------------------------------------------------------------------------

std::shared_ptr<Window::Impl> App::Impl::find_window(std::string_view label) {
    // The lock covers only the search; the returned shared pointer keeps the window valid
    // afterwards. Closed windows still in the list are found too, so callers check `alive`
    // themselves.
    std::lock_guard lock(windows_mutex);
    for (const auto& window : windows) {
        if (window->label == label) {
            return window;
        }
    }
    return nullptr;
}

// Takes over one reference to `object`, which teardown drops on the main thread.
void App::Impl::release_on_teardown(GObject* object) {
    std::lock_guard lock(teardown_mutex);
    teardown_releases.push_back(object);
}

// Removes by identity, not by label. The quit happens after the lock is released, and `loop` is
// tested before the exchange so that the exit flag stays unset when there is no loop. If an exit
// was already requested, its code is kept: after exit(3), closing the last window does not turn it
// into 0.
void App::Impl::remove_window(const Window::Impl* window) {
    bool last = false;
    {
        std::lock_guard lock(windows_mutex);
        std::erase_if(windows, [window](const auto& entry) { return entry.get() == window; });
        last = windows.empty();
    }
    if (last && loop && !exit_requested.exchange(true)) {
        exit_code = 0;
        g_main_loop_quit(loop);
    }
}

// ---- App ------------------------------------------------------------------------------------

const AppDescription& App::description() const {
    return impl_->description;
}

bool App::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
    std::lock_guard lock(impl_->state_mutex);
    // emplace leaves an existing entry untouched and reports false, which is how the first value
    // of a type wins.
    return impl_->states.emplace(type, std::move(value)).second;
}

// Gives null for a type that is not managed. The cast back in the header's template is sound
// because the key is the type the value was stored under.
std::shared_ptr<void> App::state_erased(std::type_index type) const {
    std::lock_guard lock(impl_->state_mutex);
    auto it = impl_->states.find(type);
    return it == impl_->states.end() ? nullptr : it->second;
}

std::optional<Window> App::get_window(std::string_view label) const {
    auto window = impl_->find_window(label);
    // A window that has closed but is still listed counts as absent.
    if (!window || !window->alive) {
        return std::nullopt;
    }
    return Window(std::move(window));
}

std::vector<Window> App::windows() const {
    std::vector<Window> list;
    std::lock_guard lock(impl_->windows_mutex);
    for (const auto& window : impl_->windows) {
        if (window->alive) {
            list.emplace_back(window);
        }
    }
    return list;
}

Result<Window> App::build_window(WindowOptions options) const {
    // The closure holds its own reference to the core, because on another thread it runs later
    // from the queue. That caller blocks until the window is built, or gets an error when the loop
    // is gone.
    auto app = impl_;
    return impl_->call_on_main<Window>([app, options = std::move(options)]() mutable {
        return build_window_on_main(app, std::move(options));
    });
}

namespace {

// No label means every web view. The name is checked before the thread is considered, so both
// paths refuse the same names. On the main thread delivery happens before returning; elsewhere
// success means only that the event was queued.
Result<void> post_event(const std::shared_ptr<App::Impl>& app, std::optional<std::string> label,
                        std::string_view event, std::string payload_text) {
    if (!events::valid_event_name(event)) {
        return fail("invalid event name \"" + std::string(event) +
                    "\": " + std::string(events::kInvalidEventName));
    }
    if (App::on_main_thread()) {
        deliver_event(*app, label, std::string(event), payload_text);
        return {};
    }
    // The views are copied into owned strings, since the caller's text may be gone when the
    // closure runs.
    if (!app->queue.post([app, label = std::move(label), event = std::string(event),
                          payload_text = std::move(payload_text)] {
            deliver_event(*app, label, event, payload_text);
        })) {
        return fail(detail::kLoopGone);
    }
    return {};
}

}  // namespace

Result<void> App::emit(std::string_view event, const Json& payload) const {
    return post_event(impl_, std::nullopt, event, to_page_json(payload));
}

Result<void> App::emit_json_text(std::string_view event, std::string_view payload_json) const {
    // The text goes to the page as written, so its key order stays; it must still be JSON.
    if (!Json::accept(payload_json)) {
        return fail("event payload is not JSON text");
    }
    return post_event(impl_, std::nullopt, event, std::string(payload_json));
}

Result<void> App::emit_to(std::string_view label, std::string_view event,
                          const Json& payload) const {
    return post_event(impl_, std::string(label), event, to_page_json(payload));
}

bool App::post(std::function<void()> closure) const {
    return impl_->queue.post(std::move(closure));
}

// False on every thread while no application runs, including after the run has returned.
bool App::on_main_thread() {
    return g_main_thread.load() != std::thread::id() &&
           g_main_thread.load() == std::this_thread::get_id();
}

tasks::Runtime& App::tasks() const {
    return impl_->runtime;
}

void App::exit(int code) const {
    // Only the first request counts; later codes are dropped.
    if (impl_->exit_requested.exchange(true)) {
        return;
    }
    impl_->exit_code = code;
    auto app = impl_;
    // g_main_loop_quit is thread-safe; the loop pointer lives until run() has returned.
    if (on_main_thread()) {
        if (app->loop) {
            g_main_loop_quit(app->loop);
        }
    } else {
        // `loop` belongs to the main thread, so another thread posts the quit rather than reading
        // the pointer. The code is stored beforehand, so it is in place when the loop ends.
        app->queue.post([app] {
            if (app->loop) {
                g_main_loop_quit(app->loop);
            }
        });
    }
}

// ---- AppBuilder -----------------------------------------------------------------------------

AppBuilder::AppBuilder() : key_(channel::make_invoke_key()) {
    // Installed at construction, so faults caught while the application is still being built also
    // reach the log.
    set_fault_sink(log_fault);
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::command_groups(CommandGroups groups) {
    groups_.push_back(std::move(groups));
    return *this;
}

AppBuilder& AppBuilder::toolkit_ready(ToolkitReadyHook hook) {
    toolkit_ready_ = std::move(hook);
    return *this;
}

// Handlers and hooks are copied into the core, not moved, so the builder keeps them.
Result<int> AppBuilder::run(AppDescription description) {
    if (description.identifier.empty()) {
        return fail("the application identifier must not be empty");
    }
    // Refuses a nested run, for example one started from a command handler.
    if (App::on_main_thread()) {
        return fail("an application is already running on this thread");
    }
    // The program name and class are the desktop entry's name, so that docks match the windows
    // to it (WM_CLASS on X11, the application id on Wayland).
    g_set_prgname(description.identifier.c_str());
    // GLib takes the application name once per process.
    static std::once_flag named;
    std::call_once(named, [&] {
        if (!description.product_name.empty()) {
            g_set_application_name(description.product_name.c_str());
        }
    });
    // The checking form returns false without a display, where gtk_init would end the process.
    if (!gtk_init_check(nullptr, nullptr)) {
        return fail("cannot open the display");
    }
    // GDK's default class is the program name with its first letter in upper case; this sets the
    // identifier exactly as written.
    gdk_set_program_class(description.identifier.c_str());
    if (toolkit_ready_) {
        // Failing here can simply return: there is no core, loop or main-thread mark to undo yet.
        if (!guarded("toolkit-ready hook", [&] { toolkit_ready_(); })) {
            return fail("the toolkit-ready hook ended abnormally");
        }
    }

    auto app = std::make_shared<App::Impl>();
    // `description` is moved from here on; later steps read the core's copy.
    app->description = std::move(description);
    app->handler = handler_;
    app->invoke_key = key_;
    for (const auto& add : groups_) {
        add(app->registry);
    }
    build_web_context(*app);
    // Not returned as an error but handed to the set-up call, so it is printed there and ends the
    // loop with code 101.
    std::string startup_failure;
    if (app->description.global_page_interface == PageInterface::On) {
        // Without the extension no page could call; a foreign one must not be trusted.
        if (auto module_dir = webext::locate_module_dir()) {
            load_web_extension(*app, *module_dir);
        } else {
            startup_failure = module_dir.error().message;
        }
    }

    // The thread is marked before the loop starts so that a window built in the set-up hook is
    // built directly. Otherwise the hook would wait for a queue that only its own blocked thread
    // can serve.
    set_main_thread(std::this_thread::get_id());
    app->loop = g_main_loop_new(nullptr, FALSE);
    app->queue.open();
    // Default priority, above the usual idle priority, so set-up does not wait behind redraws.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_setup,
                    new SetupCall{app, setup_, std::move(startup_failure)},
                    [](gpointer data) { delete static_cast<SetupCall*>(data); });
    g_main_loop_run(app->loop);

    // Teardown, in this order: callers waiting on the loop are released first, so that the
    // tasks the runtime drains below cannot wait for it.
    app->queue.close();
    // Destroying works on a copy: remove_window locks the same non-recursive mutex and erases from
    // the list, which would deadlock or break the iteration.
    std::vector<std::shared_ptr<Window::Impl>> remaining;
    {
        std::lock_guard lock(app->windows_mutex);
        remaining = app->windows;
    }
    for (const auto& window : remaining) {
        if (window->alive && window->window) {
            gtk_widget_destroy(GTK_WIDGET(window->window));
        }
    }
    // Lets the events caused by the destruction run without blocking. The bound of 1000 turns
    // stops a source that is always ready from holding up the exit.
    for (int turns = 0; turns < 1000 && g_main_context_pending(nullptr); ++turns) {
        g_main_context_iteration(nullptr, FALSE);
    }
    // Comes before the list below is emptied, because a task finishing here may drop the last
    // reference to a WebKit object and add it to that list.
    app->runtime.shutdown();
    {
        std::lock_guard lock(app->teardown_mutex);
        for (GObject* object : app->teardown_releases) {
            g_object_unref(object);
        }
        app->teardown_releases.clear();
    }
    // The pointer is cleared before the loop is released, so a late exit or window removal sees
    // null and not a freed loop.
    GMainLoop* loop = app->loop;
    app->loop = nullptr;
    g_main_loop_unref(loop);
    app->web_context.reset();
    app->data_manager.reset();
    // Clearing the mark lets a later run pass the check at the top.
    set_main_thread(std::thread::id());
    return app->exit_code.load();
}

}  // namespace desk
