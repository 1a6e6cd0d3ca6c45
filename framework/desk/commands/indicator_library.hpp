#pragma once

// The status-indicator library (libayatana-appindicator) is opened when the first tray icon is
// made, not at program start: it brings a D-Bus menu stack that a program without a tray never
// needs. indicator_library.cpp defines the few app_indicator_* functions the tray group calls
// and forwards them to the library once it is open.

#include "desk/core/result.hpp"

namespace desk::commands {

// Opens the library the first time; the error names it and says why it could not be opened.
// The app_indicator_* functions may only be called after this succeeded.
Result<void> load_indicator_library();

}  // namespace desk::commands
