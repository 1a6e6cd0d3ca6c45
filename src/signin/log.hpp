#pragma once

// Sign-in log lines: "[talvo-signin] " + text + line feed on the standard error stream.

#include <string>
#include <string_view>

namespace talvo {

std::string signin_log_line(std::string_view text);

// One write of the whole line, so that lines written from several threads never interleave.
void write_signin_log(std::string_view text);

// Call inside a catch block: logs the caught fault (its text when it is a std::exception) with
// what was being done, through GLib's critical log, before the caller returns. Never throws.
void log_signin_fault(const char* doing) noexcept;

}  // namespace talvo
