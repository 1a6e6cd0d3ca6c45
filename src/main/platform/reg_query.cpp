#include "main/platform/reg_query.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
    int output[2];
    int error[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        return query;
    }
    if (::pipe2(error, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        return query;
    }
    // posix_spawn starts the child without copying the parent's page tables, so its cost does not
    // grow with the process; the child's standard input is /dev/null and it keeps no other
    // descriptor of ours.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, "reg", &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(error[1]);
    if (failed != 0) {
        ::close(output[0]);
        ::close(error[0]);
        return query;
    }
    query.pid_ = pid;
    query.output_ = output[0];
    query.error_ = error[0];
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
