/*
 * Opens the tray indicator library at run time and forwards its C functions to it, so the program
 * can start without it. The first use resolves six functions by name and keeps the outcome, good
 * or bad, for the rest of the run. load_indicator_library() reports that outcome and must have
 * succeeded before any of the forwarding functions is called, since they call through the stored
 * pointers without checking them.
 */
#include "desk/commands/indicator_library.hpp"

#include <gtk/gtk.h>

// The forwarding definitions stay inside the program, so that they never stand in for the
// library's own functions.
#pragma GCC visibility push(hidden)
#include <libayatana-appindicator/app-indicator.h>
#pragma GCC visibility pop

#include "desk/core/on_demand_library.hpp"

namespace desk::commands {

// The pointer types are taken from the library's header, so they follow its signatures. A pointer
// stays null until its function is resolved.
struct Indicator {
    decltype(&app_indicator_new) make = nullptr;
    decltype(&app_indicator_set_status) set_status = nullptr;
    decltype(&app_indicator_set_menu) set_menu = nullptr;
    decltype(&app_indicator_set_icon_full) set_icon_full = nullptr;
    decltype(&app_indicator_set_label) set_label = nullptr;
    decltype(&app_indicator_set_title) set_title = nullptr;
};

namespace {

struct Opened {
    Indicator functions;
    std::string error;  // empty when the library is open
};

// The static is initialised once, even when several threads arrive together, and a failure is not
// retried. The && chain stops at the first function that cannot be resolved, leaving the later
// pointers null and that function's error in place to be prefixed.
const Opened& opened() {
    static const Opened result = [] {
        // Static so that the library object outlives this lambda; the resolved pointers lead into
        // it.
        static OnDemandLibrary library(DESK_INDICATOR_SONAME);
        Opened opened;
        auto& f = opened.functions;
        std::string& error = opened.error;
        if (!(library.resolve(f.make, "app_indicator_new", error) &&
              library.resolve(f.set_status, "app_indicator_set_status", error) &&
              library.resolve(f.set_menu, "app_indicator_set_menu", error) &&
              library.resolve(f.set_icon_full, "app_indicator_set_icon_full", error) &&
              library.resolve(f.set_label, "app_indicator_set_label", error) &&
              library.resolve(f.set_title, "app_indicator_set_title", error))) {
            error = "tray icons need the status indicator library: " + error;
        }
        return opened;
    }();
    return result;
}

}  // namespace

// The functions of the library; only reached after load_indicator_library succeeded.
const Indicator& indicator() {
    return opened().functions;
}

// Can be called repeatedly: the first call opens the library and later ones repeat the same
// outcome.
Result<void> load_indicator_library() {
    if (!opened().error.empty()) {
        return fail(opened().error);
    }
    return {};
}

}  // namespace desk::commands

extern "C" {

// Has the library's own name and signature, so code written against its header links to this
// definition and reaches the real function through the pointer.
AppIndicator* app_indicator_new(const gchar* id, const gchar* icon_name,
                                AppIndicatorCategory category) {
    return desk::commands::indicator().make(id, icon_name, category);
}

void app_indicator_set_status(AppIndicator* self, AppIndicatorStatus status) {
    desk::commands::indicator().set_status(self, status);
}

void app_indicator_set_menu(AppIndicator* self, GtkMenu* menu) {
    desk::commands::indicator().set_menu(self, menu);
}

void app_indicator_set_icon_full(AppIndicator* self, const gchar* icon_name,
                                 const gchar* icon_desc) {
    desk::commands::indicator().set_icon_full(self, icon_name, icon_desc);
}

void app_indicator_set_label(AppIndicator* self, const gchar* label, const gchar* guide) {
    desk::commands::indicator().set_label(self, label, guide);
}

// A new forwarding function needs a pointer in Indicator and a resolve step in opened() as well;
// without the step it would call through null.
void app_indicator_set_title(AppIndicator* self, const gchar* title) {
    desk::commands::indicator().set_title(self, title);
}

}  // extern "C"
