#include "signin/log.hpp"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace talvo {

std::string signin_log_line(std::string_view text) {
    std::string line = "[talvo-signin] ";
    line += text;
    line += '\n';
    return line;
}

void write_signin_log(std::string_view text) {
    const std::string line = signin_log_line(text);
    // Bypasses stdio so that no buffer splits the line; a short write (a full pipe) goes on
    // with the rest, and a failure loses the line rather than blocking the caller.
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace talvo
