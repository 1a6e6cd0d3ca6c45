#pragma once

#include <string>

#include "desk/app/window.hpp"

namespace talvo {

// Installs the signed-out-elsewhere watch on the main window when the shared sign-in is on.
desk::Result<void> install_signout_watch(const desk::Window& main_window,
                                         const std::string& start_address);

}  // namespace talvo
