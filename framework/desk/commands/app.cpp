// The app group: what the application says about itself, and application-level events that a
// page subscribes its window to ("theme-changed").

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "desk/commands/group_support.hpp"
#include "desk/commands/groups.hpp"
#include "desk/commands/theme.hpp"
#include "desk/core/guard.hpp"

namespace desk::commands {

namespace {

// Both the name that pages must pass when they subscribe and the name under which the event is
// emitted.
constexpr std::string_view kThemeChanged = "theme-changed";

// Subscriptions per window label. The framework emits a subscribed event to the window's web
// view, where the page's event listeners receive it.
class AppListeners {
  public:
    // The id is taken and advanced under the same lock as the insertion, so two subscriptions
    // never share one. Ids start at 1 and run across windows and events: the first call returns 1,
    // the next 2, whichever window makes it.
    std::uint64_t add(const std::string& label, std::string event) {
        std::lock_guard lock(mutex_);
        entries_.push_back({label, std::move(event), next_});
        return next_++;
    }
    // Id, event and label must all match, so an id that belongs to another window removes nothing
    // and gives false.
    bool remove(const std::string& label, std::string_view event, std::uint64_t id) {
        std::lock_guard lock(mutex_);
        return std::erase_if(entries_, [&](const Entry& e) {
                   return e.id == id && e.event == event && e.label == label;
               }) > 0;
    }
    // Names a window once however many subscriptions it holds: entries for "main", "main" and
    // "settings" give "main", "settings". The result is a copy, so the lock is released before the
    // caller emits anything.
    std::vector<std::string> labels_for(std::string_view event) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> labels;
        for (const auto& entry : entries_) {
            if (entry.event == event &&
                std::find(labels.begin(), labels.end(), entry.label) == labels.end()) {
                labels.push_back(entry.label);
            }
        }
        return labels;
    }
    // The signal handlers hold this object as a raw pointer, so they must be disconnected before
    // it goes away, or the next theme change would use freed memory.
    ~AppListeners() {
        if (watching) {
            g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
        }
    }
    // Main thread: the settings watch is connected once, on the first subscription.
    bool watching = false;
    // The theme the page was last told of, or the one in force when the watch began; a
    // notification that finds the same value is dropped.
    std::string last_theme;
    // Weak, because the application holds this object as its state and a strong pointer back would
    // keep both alive.
    std::weak_ptr<App::Impl> app;

  private:
    struct Entry {
        std::string label;
        std::string event;
        std::uint64_t id;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t next_ = 1;
};

// Creates the state on first use and then reads it back, so the caller works with the object the
// application holds.
std::shared_ptr<AppListeners> listeners_of(const App& app) {
    if (auto listeners = app.state<AppListeners>()) {
        return listeners;
    }
    app.manage(std::make_shared<AppListeners>());
    return app.state<AppListeners>();
}

// A switch that changes both settings notifies twice. If the first call already finds the new
// theme, it stores and emits it, and the second finds it equal to last_theme and returns. When the
// application is gone the weak pointer does not lock, and nothing is emitted.
void on_theme_setting_notify(GObject*, GParamSpec*, gpointer data) {
    guarded("on_theme_setting_notify", [&] {
        auto* listeners = static_cast<AppListeners*>(data);
        std::string theme = current_theme();
        // Both settings change together when a theme switches; tell the page once.
        auto core = listeners->app.lock();
        if (theme == listeners->last_theme || !core) {
            return;
        }
        listeners->last_theme = theme;
        App app(core);
        for (const auto& label : listeners->labels_for(kThemeChanged)) {
            (void)app.emit_to(label, kThemeChanged, Json(theme));
        }
    });
}

// Without GTK settings this returns with `watching` still false, so a later subscription tries
// again. The current theme is recorded before the signals are connected, which gives the first
// notification something to compare with.
void watch_theme(const App& app, AppListeners& listeners) {
    GtkSettings* settings = gtk_settings_get_default();
    if (listeners.watching || !settings) {
        return;
    }
    listeners.watching = true;
    listeners.last_theme = current_theme();
    // The state lives as long as the application and disconnects itself when it ends.
    listeners.app = app.impl();
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                     G_CALLBACK(on_theme_setting_notify), &listeners);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting_notify),
                     &listeners);
}

// Shared by registering and removing, so both refuse an unknown event with the same argument
// error.
Result<std::string> app_event_arg(const Invocation& call) {
    DESK_TRY(event, call.string_arg("event"));
    if (event != kThemeChanged) {
        return unexpected(
            call.arguments().error("event", "unknown application event (known: theme-changed)"));
    }
    return event;
}

// The argument and the window are checked first, so a refused call neither starts the watch nor
// leaves an entry. The returned id is what the page passes to remove the listener.
Answer register_listener(const Invocation& call) {
    DESK_TRY(event, app_event_arg(call));
    DESK_TRY(window, call.calling_window());
    auto listeners = listeners_of(call.app());
    watch_theme(call.app(), *listeners);
    return Json(listeners->add(window.label(), std::move(event)));
}

// The label comes from the calling window and not from an argument, so a page can remove its own
// window's listeners but not another's. Removing the same id twice fails the second time.
Answer remove_listener(const Invocation& call) {
    DESK_TRY(event, app_event_arg(call));
    DESK_TRY(id, call.u64_arg("id"));
    DESK_TRY(window, call.calling_window());
    if (!listeners_of(call.app())->remove(window.label(), event, id)) {
        return fail("no " + event + " listener " + std::to_string(id) + " on this window");
    }
    return Json(nullptr);
}

Answer bundle_type(const Invocation&) {
    // An AppImage's runtime sets APPIMAGE to the image's path; other bundles leave no trace
    // the program can check.
    const char* appimage = std::getenv("APPIMAGE");
    // A variable that is set but empty counts as unset.
    if (appimage && *appimage) {
        return Json("appimage");
    }
    return Json(nullptr);
}

}  // namespace

// answering() takes a plain function pointer, so the lambdas here must capture nothing; what they
// need comes from the call.
void add_app_group(Registry& registry) {
    registry.add("app.name", answering([](const Invocation& call) -> Answer {
                     return Json(call.app().description().product_name);
                 }));
    registry.add("app.version", answering([](const Invocation& call) -> Answer {
                     return Json(call.app().description().version);
                 }));
    registry.add("app.identifier", answering([](const Invocation& call) -> Answer {
                     return Json(call.app().description().identifier);
                 }));
    registry.add("app.framework_version", answering([](const Invocation&) -> Answer {
                     return Json(std::string(framework_version()));
                 }));
    registry.add("app.bundle_type", answering(bundle_type));
    registry.add("app.supports_multiple_windows",
                 answering([](const Invocation&) -> Answer { return Json(true); }));
    registry.add("app.register_listener", answering(register_listener));
    registry.add("app.remove_listener", answering(remove_listener));
}

}  // namespace desk::commands
