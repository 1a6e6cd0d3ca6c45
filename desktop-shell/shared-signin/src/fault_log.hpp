#pragma once

// Nothing may throw out of a C callback or a thread; where a fault is caught there, it is
// logged here first, with what was being done.

namespace shared_signin::detail {

// Call inside a catch block: logs the current exception's text (or that it was not a
// std::exception) through GLib's critical log. Never throws.
void log_fault(const char* doing) noexcept;

}  // namespace shared_signin::detail
