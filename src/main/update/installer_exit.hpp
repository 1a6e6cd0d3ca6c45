#pragma once

// The program's end after a self-update: the installer that was just started gets a head start
// of INSTALLER_EXIT_DELAY, then the application leaves through its event loop with exit code 0.

#include "desk/app/app.hpp"
#include "main/update/self_update.hpp"

namespace talvo {

// Main thread. Arms one main-loop timer per update slot; a later installer start while it runs
// changes nothing. The timer holds no reference to the application: when the program ends
// first (its last window closed), the timer never fires and keeps nothing alive.
void schedule_exit_after_installer(const desk::App& app, UpdateSlot& slot);

}  // namespace talvo
