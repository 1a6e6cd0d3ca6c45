#include "main/update/installer_exit.hpp"

#include <glib.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "desk/core/guard.hpp"

namespace talvo {
namespace {

struct PendingExit {
    std::weak_ptr<desk::App::Impl> app;
};

gboolean on_installer_head_start_over(gpointer data) {
    auto* pending = static_cast<PendingExit*>(data);
    desk::guarded("ending the program after the installer", [&] {
        if (auto app = pending->app.lock()) {
            desk::App(std::move(app)).exit(0);
        }
    });
    return G_SOURCE_REMOVE;
}

void on_pending_exit_dropped(gpointer data) {
    delete static_cast<PendingExit*>(data);
}

}  // namespace

void schedule_exit_after_installer(const desk::App& app, UpdateSlot& slot) {
    if (slot.exit_armed.exchange(true)) {
        return;
    }
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(INSTALLER_EXIT_DELAY.count()),
                       on_installer_head_start_over, new PendingExit{app.impl()},
                       on_pending_exit_dropped);
}

}  // namespace talvo
