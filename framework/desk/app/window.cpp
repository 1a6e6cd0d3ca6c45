/*
 * Builds GTK windows that each hold one web view and carries out the operations of the `Window`
 * handle on them. build_window_on_main creates the widgets, ties a shared Impl to the GtkWindow
 * and hands its raw pointer to the signal handlers, which turn GTK events into WindowEvents.
 * Handle calls that touch widgets are moved to the main thread and check `alive` there first.
 * Centring can span several events: center() sets a deadline, geometry and state events queue an
 * idle check, and a timeout makes the last attempt. on_destroy ends it: `alive` goes false,
 * pending sources are removed and the pointers are nulled before the listeners hear of it.
 */
#include "desk/app/window.hpp"

#include <cmath>
#include <string_view>

#include "desk/app/app_impl.hpp"
#include "desk/app/channel.hpp"
#include "desk/app/pixbuf.hpp"
#include "desk/app/webkit_compat.hpp"
#include "desk/app/window_impl.hpp"
#include "desk/core/guard.hpp"

namespace desk {

namespace {

using WindowImplPtr = std::shared_ptr<Window::Impl>;

// Runs `op` on the main thread while the window lives; waits for it from other threads.
template <class R>
Result<R> on_window(const WindowImplPtr& window, std::function<Result<R>(Window::Impl&)> op) {
    // `app` is a weak reference, so a window handle does not keep the application alive. This
    // first test saves a trip to the main thread for a window that is already gone.
    auto app = window->app.lock();
    if (!app || !window->alive) {
        return fail(kWindowClosed);
    }
    return app->call_on_main<R>([window, op = std::move(op)]() -> Result<R> {
        // Tested again because the window can be destroyed between the check above and the moment
        // the main thread gets here. The captured shared pointer keeps Impl valid, but its GTK
        // pointers are null by then.
        if (!window->alive) {
            return fail(kWindowClosed);
        }
        return op(*window);
    });
}

// Adapts an operation without a result to on_window: the `true` is a placeholder that is thrown
// away, and of a failure the message is passed on.
Result<void> on_window_void(const WindowImplPtr& window, std::function<void(Window::Impl&)> op) {
    auto done = on_window<bool>(window, [op = std::move(op)](Window::Impl& w) -> Result<bool> {
        op(w);
        return true;
    });
    if (!done) {
        return fail(done.error().message);
    }
    return {};
}

// Turns a logical length into a whole GTK size from 1 to 100000. 0.4, NaN and infinity all give 1,
// 800.5 rounds to 801, and 250000 is cut to 100000. The bounds are tested before the cast, so
// lround never sees a value too large for int.
int to_pixels(double logical) {
    if (!std::isfinite(logical) || logical < 1) {
        return 1;
    }
    return logical > 100000 ? 100000 : static_cast<int>(std::lround(logical));
}

// Sends both limits at once, because each call replaces the hints set before; that is why Impl
// remembers the maximum even when just the minimum changes. A minimum of 400 by 300 without a
// maximum sets GDK_HINT_MIN_SIZE alone.
void apply_geometry_hints(Window::Impl& w) {
    GdkGeometry geometry{};
    int hints = 0;
    if (w.min_size) {
        geometry.min_width = to_pixels(w.min_size->width);
        geometry.min_height = to_pixels(w.min_size->height);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (w.max_size) {
        geometry.max_width = to_pixels(w.max_size->width);
        geometry.max_height = to_pixels(w.max_size->height);
        hints |= GDK_HINT_MAX_SIZE;
    }
    // With neither limit set, the null geometry and empty mask lift any limits set earlier.
    gtk_window_set_geometry_hints(w.window, nullptr, hints ? &geometry : nullptr,
                                  GdkWindowHints(hints));
}

// ---- centring ------------------------------------------------------------------------------

// How long a centring waits for the window manager to apply an unmaximize or a resize.
constexpr guint kCenterWaitMs = 2000;

// Reads the state last reported by on_window_state_event, not the one last asked for. Just after
// an unmaximize this still answers true, which is what makes center() wait.
bool in_full_state(const Window::Impl& w) {
    return (w.window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
}

// Moves the window's frame to the middle of its monitor's work area, with the sizes the X server
// has now. Moves nothing and answers true when the frame already sits there.
bool center_now(Window::Impl& w) {
    // For a work area of 1920 by 1040 at (0, 40) and a frame of 800 by 600, the target is x = 0 +
    // 1120 / 2 = 560 and y = 40 + 440 / 2 = 260. A frame wider than the area gets a negative
    // offset and overhangs both sides equally.
    GtkWidget* widget = GTK_WIDGET(w.window);
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    // An unrealized window has no GdkWindow and so no monitor of its own; the primary one stands
    // in, and the first one if no monitor is marked primary.
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    if (!monitor) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    // Without a monitor there is nothing to centre on. Answering true lets a waiting centring
    // finish instead of trying again.
    if (!monitor) {
        return true;
    }
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    GdkRectangle frame{};
    bool have_frame = false;
    if (gdk_window && gtk_widget_get_mapped(widget)) {
        // The frame includes the window manager's decorations.
        gdk_window_get_frame_extents(gdk_window, &frame);
        // The larger value wins, since the content size lacks the decorations and the frame
        // extents can still be those from before a resize.
        width = std::max(width, frame.width);
        height = std::max(height, frame.height);
        have_frame = true;
    }
    const int x = area.x + (area.width - width) / 2;
    const int y = area.y + (area.height - height) / 2;
    // This test is what ends the cycle of move, configure event and new check: once the frame is
    // where it should be, no further move is sent.
    if (have_frame && frame.x == x && frame.y == y) {
        return true;
    }
    // The move is a request to the window manager, so false means "asked, not yet confirmed".
    gtk_window_move(w.window, x, y);
    return false;
}

// Clears the deadline and removes both sources. A callback zeroes its own id before it calls this,
// so a source that is already ending is not removed a second time. `requested_size` is left alone,
// because the resize it stands for may still be under way.
void stop_waiting_center(Window::Impl& w) {
    w.center_until = 0;
    if (w.center_timeout) {
        g_source_remove(w.center_timeout);
        w.center_timeout = 0;
    }
    if (w.center_idle) {
        g_source_remove(w.center_idle);
        w.center_idle = 0;
    }
}

gboolean on_center_idle(gpointer data) {
    guarded("on_center_idle", [&] {
        auto* w = static_cast<Window::Impl*>(data);
        // Zeroed first so that the next configure event can queue another check, whatever this one
        // decides.
        w->center_idle = 0;
        // Done once the asked size has arrived and the frame sits in the middle; a move made
        // here brings another configure event, which checks again.
        if (w->alive && w->center_until != 0 && !in_full_state(*w) && center_now(*w) &&
            !w->requested_size) {
            stop_waiting_center(*w);
        }
    });
    return G_SOURCE_REMOVE;
}

gboolean on_center_timeout(gpointer data) {
    guarded("on_center_timeout", [&] {
        auto* w = static_cast<Window::Impl*>(data);
        // The source ends with this call, so its id must not reach g_source_remove below.
        w->center_timeout = 0;
        if (w->alive) {
            // The window manager did not report the asked size (it may have bounded it).
            stop_waiting_center(*w);
            // Forgetting the size lets a later center() act at once instead of waiting again for a
            // size that was not granted.
            w->requested_size.reset();
            // A window that is still maximized or fullscreen after the wait is left where it is.
            if (!in_full_state(*w)) {
                center_now(*w);
            }
        }
    });
    return G_SOURCE_REMOVE;
}

// Called when the window manager reports a new geometry or state: a waiting centring runs once
// GTK has taken the new size in.
void continue_waiting_center(Window::Impl& w) {
    // Zero means no centring is pending, so ordinary moves by the user do not pull the window back
    // to the middle.
    if (w.center_until == 0) {
        return;
    }
    if (g_get_monotonic_time() > w.center_until) {
        stop_waiting_center(w);
        return;
    }
    // One queued check serves a whole burst of events. It runs from an idle because connected
    // handlers run before GTK's own handling of the event, when gtk_window_get_size can still give
    // the old size.
    if (!in_full_state(w) && !w.center_idle) {
        w.center_idle = g_idle_add(on_center_idle, &w);
    }
}

// ---- signal callbacks ----------------------------------------------------------------------

gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    guarded("on_window_state_event", [&] {
        auto* w = static_cast<Window::Impl*>(data);
        // The whole state mask is kept; is_maximized, is_fullscreen and the centring code read it
        // from here.
        w->window_state = event->new_window_state;
        continue_waiting_center(*w);
    });
    // FALSE lets GTK go on with its own handling of the event; the handlers below return it for
    // the same reason.
    return FALSE;
}

gboolean on_focus_in_event(GtkWidget*, GdkEvent*, gpointer data) {
    guarded("on_focus_in_event", [&] {
        static_cast<Window::Impl*>(data)->emit_window_event({WindowEvent::Kind::Focused, true});
    });
    return FALSE;
}

gboolean on_focus_out_event(GtkWidget*, GdkEvent*, gpointer data) {
    guarded("on_focus_out_event", [&] {
        static_cast<Window::Impl*>(data)->emit_window_event({WindowEvent::Kind::Focused, false});
    });
    return FALSE;
}

gboolean on_configure_event(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    guarded("on_configure_event", [&] {
        auto* w = static_cast<Window::Impl*>(data);
        // Configure events also come when nothing has changed, so each is compared with the
        // previous one. The stored values are updated before the listeners run.
        bool moved = event->x != w->last_x || event->y != w->last_y;
        bool resized = event->width != w->last_width || event->height != w->last_height;
        w->last_x = event->x;
        w->last_y = event->y;
        w->last_width = event->width;
        w->last_height = event->height;
        // Only an exact match settles the request. If 900 by 700 was asked for and 900 by 640
        // arrives, the request stays pending until on_center_timeout or another set_size drops it.
        if (w->requested_size &&
            *w->requested_size == std::pair<int, int>(event->width, event->height)) {
            w->requested_size.reset();
        }
        continue_waiting_center(*w);
        if (moved) {
            w->emit_window_event({WindowEvent::Kind::Moved});
        }
        if (resized) {
            w->emit_window_event({WindowEvent::Kind::Resized});
        }
    });
    return FALSE;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    // Listeners are told but return nothing, so they cannot hold the close back; the destruction
    // that follows leads to on_destroy.
    guarded("on_delete_event", [&] {
        static_cast<Window::Impl*>(data)->emit_window_event({WindowEvent::Kind::CloseRequested});
    });
    return FALSE;  // let GTK destroy the window
}

// Takes the window apart while Impl itself stays valid, held by the reference stored on the
// GtkWindow.
void on_destroy(GtkWidget*, gpointer data) {
    guarded("on_destroy", [&] {
        auto* w = static_cast<Window::Impl*>(data);
        // GTK may emit "destroy" more than once for a widget; the exchange lets the teardown run a
        // single time. From here on, operations posted by other threads fail with kWindowClosed.
        if (!w->alive.exchange(false)) {
            return;
        }
        // The handlers carry `w` as a raw pointer, and both objects can outlive the window if
        // something else holds a reference. They are disconnected while the pointers are still
        // set.
        if (w->content_manager) {
            g_signal_handlers_disconnect_by_data(w->content_manager.get(), w);
        }
        if (w->webview) {
            g_signal_handlers_disconnect_by_data(w->webview, w);
        }
        // The timeout and idle sources also hold the raw pointer, so they must not outlive this
        // call.
        stop_waiting_center(*w);
        w->listeners.clear();
        w->document = {};
        w->awaited_document.reset();
        channel::drop_queued_answers(*w);
        w->window = nullptr;
        w->webview = nullptr;
        w->content_manager.reset();
        // Sent after the pointers are cleared, so a listener that calls back into the window gets
        // "window closed" rather than a half-destroyed widget.
        w->emit_window_event({WindowEvent::Kind::Destroyed});
        if (auto app = w->app.lock()) {
            app->remove_window(w);
        }
    });
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    guarded("on_load_changed", [&] {
        // The other load stages are ignored: until the commit the old document is still the one
        // shown, and a load that never commits leaves its registrations in place.
        if (event == WEBKIT_LOAD_COMMITTED) {
            // A new document: the old one's listeners and calls are gone with it.
            auto* w = static_cast<Window::Impl*>(data);
            w->listeners.clear();
            channel::document_committed(*w);
        }
    });
}

// Frees the heap-allocated shared pointer that the GtkWindow carries as object data, and with it
// the window's own hold on Impl.
void delete_impl_holder(gpointer holder) {
    delete static_cast<WindowImplPtr*>(holder);
}

// Leading slashes are stripped so that exactly one follows the origin: "index.html", "/index.html"
// and "//index.html" give the same address, and an empty path gives the origin's root.
std::string page_address(const std::shared_ptr<App::Impl>&, const WindowUrl& target) {
    if (auto* external = std::get_if<ExternalUrl>(&target)) {
        return external->url.href();
    }
    std::string path = std::get<AppPage>(target).path;
    while (!path.empty() && path.front() == '/') {
        path.erase(path.begin());
    }
    return std::string(channel::kLocalOrigin) + "/" + path;
}

}  // namespace

void Window::Impl::emit_window_event(const WindowEvent& event) {
    std::vector<std::function<void(const WindowEvent&)>> copy;
    {
        // Listeners run on a copy, with the mutex released. One of them may therefore call
        // on_event without deadlock; what it adds is heard from the next event on.
        std::lock_guard lock(event_mutex);
        copy = event_listeners;
    }
    for (auto& listener : copy) {
        // Each listener has its own guard, so a fault in one does not keep the event from the
        // rest.
        guarded("Window::Impl::emit_window_event", [&] { listener(event); });
    }
}

// Both label checks come before any GTK object exists, so a refusal leaves nothing to undo.
Result<Window> build_window_on_main(const std::shared_ptr<App::Impl>& app, WindowOptions options) {
    if (options.label.empty()) {
        return fail("a window label must not be empty");
    }
    if (app->find_window(options.label)) {
        return fail("a window labelled " + options.label + " already exists");
    }
    auto impl = std::make_shared<Window::Impl>();
    impl->label = options.label;
    impl->app = app;
    impl->resizable = options.resizable;
    impl->min_size = options.min_inner_size;
    impl->max_size = options.max_inner_size;

    impl->content_manager =
        glib::ObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto add_script = [&](const std::string& source, ScriptFrames frames) {
        const WebKitUserContentInjectedFrames injected_frames =
            frames == ScriptFrames::All ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                        : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), injected_frames,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(impl->content_manager.get(), script);
        // The content manager holds its own reference to the script, so the one from
        // webkit_user_script_new is given up here.
        webkit_user_script_unref(script);
    };
    for (const auto& script : options.initialization_scripts) {
        add_script(script.source, script.frames);
    }

    // The view is created with its content manager already holding the initialization scripts, so
    // the first document gets them too. `webview` is a plain pointer: the container below takes
    // ownership.
    impl->webview =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->web_context.get(),
                                     "user-content-manager", impl->content_manager.get(), nullptr));
    impl->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = impl->window;
    gtk_window_set_title(window, options.title.c_str());
    int width = to_pixels(options.inner_size.width);
    int height = to_pixels(options.inner_size.height);
    gtk_window_set_default_size(window, width, height);
    gtk_window_set_resizable(window, options.resizable == Resizable::Yes);
    // GTK shrinks a non-resizable window to the size its content requests and ignores the default
    // size, so the web view has to request it.
    if (options.resizable == Resizable::No) {
        gtk_widget_set_size_request(GTK_WIDGET(impl->webview), width, height);
    }
    gtk_window_set_decorated(window, options.decorations == Decorations::On);
    apply_geometry_hints(*impl);
    const RgbaImage& icon = options.icon ? *options.icon : app->description.default_window_icon;
    if (auto pixbuf = pixbuf_from_rgba(icon)) {
        gtk_window_set_icon(window, pixbuf.get());
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(impl->webview));
    gtk_widget_show(GTK_WIDGET(impl->webview));

    // The GtkWindow owns a strong reference to Impl. That keeps the raw pointer given to the
    // signal handlers below valid for as long as the window can emit.
    g_object_set_data_full(G_OBJECT(window), "desk-window", new WindowImplPtr(impl),
                           delete_impl_holder);
    Window::Impl* raw = impl.get();
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state_event), raw);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in_event), raw);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out_event), raw);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure_event), raw);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), raw);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);
    g_signal_connect(impl->webview, "load-changed", G_CALLBACK(on_load_changed), raw);
    if (app->description.global_page_interface == PageInterface::On) {
        channel::attach(*impl);
    }

    // Set once the handlers are connected and before the window is listed, so whoever finds it
    // through the app can use it at once.
    impl->alive = true;
    {
        std::lock_guard lock(app->windows_mutex);
        app->windows.push_back(impl);
    }

    webkit_web_view_load_uri(impl->webview, page_address(app, options.url).c_str());
    if (options.maximized == Maximized::Yes) {
        gtk_window_maximize(window);
    }
    if (options.focused == Focus::No) {
        // Both hints are set before the window is shown, because they matter at the moment it is
        // mapped.
        gtk_window_set_focus_on_map(window, FALSE);
        gtk_window_set_accept_focus(window, FALSE);
    }
    if (options.visible == Visible::Yes) {
        gtk_widget_show(GTK_WIDGET(window));
        if (options.focused == Focus::Yes) {
            gtk_window_present(window);
            gtk_widget_grab_focus(GTK_WIDGET(impl->webview));
        } else {
            // Focus was refused only for the first map.
            gtk_window_set_accept_focus(window, TRUE);
        }
    }
    return Window(impl);
}

// ---- Window ---------------------------------------------------------------------------------

const std::string& Window::label() const {
    // Read without going to the main thread: the label is set while the window is built, before a
    // handle to it exists.
    return impl_->label;
}

Result<std::string> Window::url() const {
    return on_window<std::string>(impl_, [](Impl& w) -> Result<std::string> {
        // The committed document's address as its web process named it: a load that has only
        // started does not change it.
        if (w.document.token != 0) {
            return w.document.address_text;
        }
        // Committed, but its page interface has not named it (or never will: a page shown in
        // place of a failed address).
        if (w.awaited_document) {
            return *w.awaited_document;
        }
        // Neither a named nor an awaited document is known, so the web view is asked. It returns
        // null when it has no address, and a std::string must not be built from null.
        const gchar* uri = webkit_web_view_get_uri(w.webview);
        return std::string(uri ? uri : "");
    });
}

Result<void> Window::show() const {
    return on_window_void(impl_, [](Impl& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
}

Result<void> Window::hide() const {
    return on_window_void(impl_, [](Impl& w) { gtk_widget_hide(GTK_WIDGET(w.window)); });
}

Result<void> Window::set_focus() const {
    return on_window_void(impl_, [](Impl& w) {
        // Undoes the refusal of focus that a window built with Focus::No may still carry; without
        // it the window manager could leave the window without keyboard input.
        gtk_window_set_accept_focus(w.window, TRUE);
        // The time of the current event lets the window manager judge whether the request follows
        // from user input; outside an event it is GDK_CURRENT_TIME.
        gtk_window_present_with_time(w.window, gtk_get_current_event_time());
        gtk_widget_grab_focus(GTK_WIDGET(w.webview));
    });
}

Result<void> Window::close() const {
    // Takes the same path as the user's close button, so listeners hear CloseRequested and then
    // Destroyed. GTK sends the delete event from a later turn of the main loop, so success means
    // the close was asked for.
    return on_window_void(impl_, [](Impl& w) { gtk_window_close(w.window); });
}

Result<void> Window::maximize() const {
    // Success means the request was sent. is_maximized changes when the window manager reports the
    // new state, and the same holds for unmaximize and set_fullscreen.
    return on_window_void(impl_, [](Impl& w) { gtk_window_maximize(w.window); });
}

Result<void> Window::unmaximize() const {
    return on_window_void(impl_, [](Impl& w) { gtk_window_unmaximize(w.window); });
}

Result<void> Window::minimize() const {
    return on_window_void(impl_, [](Impl& w) { gtk_window_iconify(w.window); });
}

Result<void> Window::set_fullscreen(Fullscreen state) const {
    return on_window_void(impl_, [state](Impl& w) {
        if (state == Fullscreen::On) {
            gtk_window_fullscreen(w.window);
        } else {
            gtk_window_unfullscreen(w.window);
        }
    });
}

Result<void> Window::set_decorations(Decorations state) const {
    return on_window_void(
        impl_, [state](Impl& w) { gtk_window_set_decorated(w.window, state == Decorations::On); });
}

Result<void> Window::set_size(LogicalSize inner) const {
    return on_window_void(impl_, [inner](Impl& w) {
        int width = to_pixels(inner.width);
        int height = to_pixels(inner.height);
        if (w.resizable == Resizable::No) {
            gtk_widget_set_size_request(GTK_WIDGET(w.webview), width, height);
        }
        // The web view fills the window, so the window's content size is the inner size.
        gtk_window_resize(w.window, width, height);
        // A mapped window still reports its old size here. Growing one from 800 by 600 to 1000 by
        // 700 thus records (1000, 700) as pending, and a center() called next waits for it.
        int current_width = 0, current_height = 0;
        gtk_window_get_size(w.window, &current_width, &current_height);
        if (current_width != width || current_height != height) {
            w.requested_size = std::pair<int, int>(width, height);
        } else {
            w.requested_size.reset();
        }
    });
}

Result<void> Window::set_min_size(std::optional<LogicalSize> inner) const {
    return on_window_void(impl_, [inner](Impl& w) {
        // An empty value removes the minimum; the maximum given at creation is sent again with it.
        w.min_size = inner;
        apply_geometry_hints(w);
    });
}

Result<void> Window::center() const {
    return on_window_void(impl_, [](Impl& w) {
        // Right after an unmaximize or a resize the X server still has the old geometry; the
        // window is centred once the window manager has applied them (or gave up waiting).
        const bool mapped = gtk_widget_get_mapped(GTK_WIDGET(w.window));
        // An unmapped window gets no answer from the window manager, so there is nothing to wait
        // for and it is placed directly.
        if (!mapped || (!in_full_state(w) && !w.requested_size)) {
            stop_waiting_center(w);
            (void)center_now(w);
            return;
        }
        // A repeated call starts the wait afresh; otherwise the earlier timeout would end the new
        // one too soon.
        stop_waiting_center(w);
        // The monotonic clock counts microseconds and the timer milliseconds: 2000 ms becomes
        // 2000000 added to the present time.
        w.center_until = g_get_monotonic_time() + gint64(kCenterWaitMs) * 1000;
        w.center_timeout = g_timeout_add(kCenterWaitMs, on_center_timeout, &w);
    });
}

Result<void> Window::set_title(std::string title) const {
    return on_window_void(impl_, [title = std::move(title)](Impl& w) {
        gtk_window_set_title(w.window, title.c_str());
    });
}

Result<void> Window::navigate(const url::Url& address) const {
    return on_window_void(impl_, [href = address.href()](Impl& w) {
        webkit_web_view_load_uri(w.webview, href.c_str());
    });
}

namespace {

// Carries the C++ callback through the single pointer that GLib's asynchronous calls pass along.
struct ClearRequest {
    std::function<void(Result<void>)> done;
};

void on_data_cleared(GObject* source, GAsyncResult* result, gpointer data) {
    // Ownership is taken outside the guard, so the request is freed even when `done` throws.
    std::unique_ptr<ClearRequest> request(static_cast<ClearRequest*>(data));
    // A fault is logged; the requester then hears nothing, as for a view that went away.
    (void)guarded("on_data_cleared", [&] {
        glib::ErrorPtr error;
        Result<void> outcome;
        if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                      error.out())) {
            outcome = fail("clearing browsing data failed: " + error.message());
        }
        request->done(std::move(outcome));
    });
}

}  // namespace

Result<void> Window::clear_browsing_data_then(std::function<void(Result<void>)> done) const {
    return on_window_void(impl_, [done = std::move(done)](Impl& w) {
        WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(w.webview);
        // A timespan of 0 clears data of any age. The request belongs to on_data_cleared from here
        // on; `done` is copied into it because the enclosing lambda is const.
        webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
                                          on_data_cleared, new ClearRequest{done});
    });
}

Result<void> Window::clear_browsing_data() const {
    auto app = impl_->app.lock();
    if (!app || !impl_->alive) {
        return fail(kWindowClosed);
    }
    if (App::on_main_thread()) {
        // Its answer comes through the main loop, which must not be turned from inside itself.
        return fail("clear_browsing_data blocks; on the main thread use clear_browsing_data_then");
    }
    // The slot is shared with the callback because the wait below can give up first; a late
    // outcome then still has a valid place to go.
    auto slot = std::make_shared<detail::SyncSlot<Result<void>>>();
    auto started =
        clear_browsing_data_then([slot](Result<void> outcome) { slot->set(std::move(outcome)); });
    // If the clearing did not start, the callback will never fill the slot, so waiting for it
    // would be pointless.
    if (!started) {
        return started;
    }
    // The wait also ends when the queue closes, since no main loop would then be left to deliver
    // the outcome.
    auto answer = slot->wait([app] { return app->queue.is_open(); });
    if (!answer) {
        return fail(detail::kLoopGone);
    }
    return std::move(*answer);
}

Result<bool> Window::is_maximized() const {
    return on_window<bool>(impl_, [](Impl& w) -> Result<bool> {
        return (w.window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    });
}

Result<bool> Window::is_fullscreen() const {
    return on_window<bool>(impl_, [](Impl& w) -> Result<bool> {
        return (w.window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    });
}

Result<bool> Window::is_visible() const {
    return on_window<bool>(impl_, [](Impl& w) -> Result<bool> {
        // This is GTK's shown or hidden flag: a minimized window, or one covered by others, still
        // counts as visible.
        return gtk_widget_get_visible(GTK_WIDGET(w.window)) != FALSE;
    });
}

Result<bool> Window::is_decorated() const {
    return on_window<bool>(
        impl_, [](Impl& w) -> Result<bool> { return gtk_window_get_decorated(w.window) != FALSE; });
}

Result<bool> Window::is_focused() const {
    return on_window<bool>(
        impl_, [](Impl& w) -> Result<bool> { return gtk_window_is_active(w.window) != FALSE; });
}

Result<LogicalSize> Window::inner_size() const {
    return on_window<LogicalSize>(impl_, [](Impl& w) -> Result<LogicalSize> {
        GtkWidget* view = GTK_WIDGET(w.webview);
        // Before the view is realized its allocation says nothing useful, so the size the window
        // is going to open with is given instead.
        if (gtk_widget_get_realized(view)) {
            return LogicalSize{double(gtk_widget_get_allocated_width(view)),
                               double(gtk_widget_get_allocated_height(view))};
        }
        int width = 0, height = 0;
        gtk_window_get_size(w.window, &width, &height);
        return LogicalSize{double(width), double(height)};
    });
}

Result<void> Window::with_webview(std::function<void(WebKitWebView*)> closure) const {
    auto app = impl_->app.lock();
    if (!app || !impl_->alive) {
        return fail(kWindowClosed);
    }
    auto window = impl_;
    // Success means the closure was queued. If the window is destroyed before its turn comes, the
    // closure is dropped and the caller is not told. The captured pointer keeps Impl valid until
    // then.
    if (!app->queue.post([window, closure = std::move(closure)] {
            if (window->alive) {
                closure(window->webview);
            }
        })) {
        return fail(detail::kLoopGone);
    }
    return {};
}

Result<void> Window::with_gtk_window(std::function<void(GtkWindow*)> closure) const {
    auto app = impl_->app.lock();
    if (!app || !impl_->alive) {
        return fail(kWindowClosed);
    }
    auto window = impl_;
    // Works as in with_webview: `alive` is read again on the main thread, because `window` is null
    // once on_destroy has run.
    if (!app->queue.post([window, closure = std::move(closure)] {
            if (window->alive) {
                closure(window->window);
            }
        })) {
        return fail(detail::kLoopGone);
    }
    return {};
}

void Window::on_event(std::function<void(const WindowEvent&)> listener) const {
    // The mutex is enough here, so registering neither waits for the main thread nor fails on a
    // closed window. A listener added after Destroyed was sent simply hears nothing.
    std::lock_guard lock(impl_->event_mutex);
    impl_->event_listeners.push_back(std::move(listener));
}

}  // namespace desk
