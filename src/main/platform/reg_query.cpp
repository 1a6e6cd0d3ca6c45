#include "main/platform/reg_query.hpp"

#include <glib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace talvo::platform {

namespace {

// Reads whatever `fd` has now into `into`; false once it is at its end or failed.
bool read_some(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

bool wait_for(pid_t pid) {
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

RegQuery RegQuery::start(std::string_view key, std::string_view value_name) {
    std::string key_text(key);
    std::string value_text(value_name);
    char* argv[] = {const_cast<char*>("reg"), const_cast<char*>("query"), key_text.data(),
                    const_cast<char*>("/v"),  value_text.data(),          nullptr};
    RegQuery query;
    GError* error = nullptr;
    GPid pid = 0;
    // Without G_SPAWN_CHILD_INHERITS_STDIN and without a pipe, the child's standard input is
    // /dev/null.
    if (!g_spawn_async_with_pipes(
            nullptr, argv, nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
            nullptr, &pid, nullptr, &query.output_, &query.error_, &error)) {
        g_clear_error(&error);
        return query;
    }
    query.pid_ = pid;
    return query;
}

RegQuery::RegQuery(RegQuery&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_(std::exchange(other.output_, -1)),
      error_(std::exchange(other.error_, -1)) {}

RegQuery::~RegQuery() {
    // Closed pipes end a child that still writes; then it is reaped.
    close_pipes();
    if (pid_ > 0) {
        (void)wait_for(pid_);
    }
}

void RegQuery::close_pipes() {
    for (int* fd : {&output_, &error_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

std::optional<std::string> RegQuery::answer() {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    // Both streams are drained together: a child that fills one pipe while the other is being
    // read would otherwise never end.
    std::string output;
    std::string ignored;
    bool output_open = true;
    bool error_open = true;
    bool read_failed = false;
    while (output_open || error_open) {
        pollfd fds[2] = {{output_open ? output_ : -1, POLLIN, 0},
                         {error_open ? error_ : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            read_failed = true;
            break;
        }
        if (output_open && fds[0].revents != 0) {
            output_open = read_some(output_, output);
        }
        if (error_open && fds[1].revents != 0) {
            error_open = read_some(error_, ignored);
        }
    }
    close_pipes();
    const bool waited = wait_for(std::exchange(pid_, -1));
    if (read_failed || !waited) {
        return std::nullopt;
    }
    return output;
}

std::optional<std::string> reg_query(std::string_view key, std::string_view value_name) {
    return RegQuery::start(key, value_name).answer();
}

}  // namespace talvo::platform
