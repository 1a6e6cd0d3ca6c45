#include "main/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace talvo {
namespace {

std::string system_error_text(int code) {
    return std::strerror(code);
}

// Owns the spawn attribute and file-action objects for the length of one start.
class SpawnSetup {
  public:
    SpawnSetup() {
        actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
        attributes_ok_ = posix_spawnattr_init(&attributes_) == 0;
    }
    ~SpawnSetup() {
        if (actions_ok_) {
            posix_spawn_file_actions_destroy(&actions_);
        }
        if (attributes_ok_) {
            posix_spawnattr_destroy(&attributes_);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // 0 or an errno value.
    int prepare(const ChildStreams& streams) {
        if (!actions_ok_ || !attributes_ok_) {
            return ENOMEM;
        }
        const std::pair<int, StreamSetup> wanted[] = {{STDIN_FILENO, streams.input},
                                                      {STDOUT_FILENO, streams.output},
                                                      {STDERR_FILENO, streams.error}};
        for (const auto& [fd, setup] : wanted) {
            if (setup != StreamSetup::Null) {
                continue;
            }
            const int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
            if (int rc = posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags, 0)) {
                return rc;
            }
        }
        // The event loop's threads may block signals or ignore SIGPIPE; a child should start
        // with the ordinary defaults.
        sigset_t empty;
        sigemptyset(&empty);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        if (int rc = posix_spawnattr_setsigmask(&attributes_, &empty)) {
            return rc;
        }
        if (int rc = posix_spawnattr_setsigdefault(&attributes_, &defaults)) {
            return rc;
        }
        return posix_spawnattr_setflags(&attributes_,
                                        POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actions_ok_ = false;
    bool attributes_ok_ = false;
};

void reap_in_background(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // No thread to spare: the child still runs; it only stays a zombie once it ends.
    }
}

}  // namespace

StartedChild::~StartedChild() {
    release();
}

desk::Result<int, std::string> StartedChild::wait() {
    if (pid_ <= 0) {
        return desk::unexpected(system_error_text(ECHILD));
    }
    int status = 0;
    pid_t rc;
    while ((rc = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    const int saved = errno;
    pid_ = -1;
    if (rc < 0) {
        return desk::unexpected(system_error_text(saved));
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return status;
}

void StartedChild::release() {
    if (pid_ > 0) {
        reap_in_background(pid_);
    }
    pid_ = -1;
}

desk::Result<StartedChild, std::string> start_child(const ChildCommand& command) {
    // POSIX has nothing like CREATE_NO_WINDOW; a child started without a console is the default.
    (void)command.creation;

    SpawnSetup setup;
    if (int rc = setup.prepare(command.streams)) {
        return desk::unexpected(system_error_text(rc));
    }
    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    // glibc reports a failed exec (no such program, no permission) as the result of the call.
    const int rc = posix_spawnp(&pid, command.program.c_str(), setup.actions(), setup.attributes(),
                                argv.data(), environ);
    if (rc != 0) {
        return desk::unexpected(system_error_text(rc));
    }
    return StartedChild(pid);
}

desk::Result<int, std::string> run_child(const ChildCommand& command) {
    auto child = start_child(command);
    if (!child) {
        return desk::unexpected(std::move(child).error());
    }
    return child->wait();
}

}  // namespace talvo
