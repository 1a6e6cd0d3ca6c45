#pragma once

#include <chrono>
#include <string>

#include "desk/app/app.hpp"
#include "desk/app/window.hpp"

namespace talvo {

inline constexpr std::chrono::nanoseconds WATCH_INTERVAL =
    std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000);

// Installs the signed-out-elsewhere watch on the main window when the shared sign-in is on: a
// focus listener and a watcher thread that `app` owns and joins at its end. Fails only when the
// thread cannot be started.
desk::Result<void> install_signout_watch(const desk::App& app, const desk::Window& main_window,
                                         const std::string& start_address);

// One check: a marker newer than the last one acted on clears the window's browsing data and
// sends it to `start_address`. False once the window (or its web view) is gone.
bool check_signed_out_elsewhere(const desk::Window& main_window, const std::string& start_address);

}  // namespace talvo
