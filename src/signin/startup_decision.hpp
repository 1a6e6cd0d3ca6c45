#pragma once

#include <string>

namespace talvo {

// The address the main window opens first: a session hand-off address when a shared sign-in can
// be handed over, else a copy of `start_address`. Never fails; writes one sign-in log line.
std::string decide_start_address(const std::string& start_address);

}  // namespace talvo
