#pragma once

// Windows starts a downloaded ".exe" or ".msi" installer through "cmd /C start", which detaches
// it from the shell and lets the system pick the installer's own handler. Linux has no "cmd":
// the same command is built so that both systems run one path, and on Linux its start fails with
// the system's error text.

#include <string>

#include "main/process/child_process.hpp"

namespace talvo::platform {

// "cmd" with "/C", "start", an empty window title, `installer` and the installer's quiet-update
// switches; standard output and error go to the null device, without a console window.
ChildCommand cmd_start_command(const std::string& installer);

}  // namespace talvo::platform
