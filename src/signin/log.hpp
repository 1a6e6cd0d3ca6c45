#pragma once

// Sign-in log lines: "[talvo-signin] " + text + line feed on the standard error stream.

#include <string>
#include <string_view>

namespace talvo {

std::string signin_log_line(std::string_view text);

// One write of the whole line, so that lines written from several threads never interleave.
void write_signin_log(std::string_view text);

}  // namespace talvo
