#pragma once

// The set-up hook: runs once on the main thread when the event loop is ready, before any window
// exists, and builds the main window.

#include "desk/app/app.hpp"
#include "main/boot_language.hpp"
#include "main/panel.hpp"

namespace talvo {

inline constexpr desk::LogicalSize kMainWindowSize{1280, 800};
inline constexpr desk::LogicalSize kMainWindowMinSize{480, 360};

// `boot_language` was started by main; its answer is collected here, before the window is built.
desk::Result<void> setup_app(BootCapture boot, BootLanguageLookup& boot_language, desk::App& app);

// Whether a start address is opened as a web address: at least four characters beginning with
// exactly "http" (compared on the text itself, so "HTTPS://..." is not).
bool is_web_address(const std::string& address);

}  // namespace talvo
