#include "main/process/child_process.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "desk/core/guard.hpp"

extern char** environ;

namespace talvo {
namespace {

std::string system_error_text(int code) {
    return std::strerror(code);
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Both ends of one pipe, closed on every path unless handed on.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        close_fd(read_end);
        close_fd(write_end);
    }
    // 0 or an errno value. Both ends stay out of every other child; the child's own copy made
    // by dup2 does not carry the flag. Our end never blocks, so that reading what one stream
    // holds cannot stall while the child waits to write on the other.
    int open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return errno;
        }
        read_end = fds[0];
        write_end = fds[1];
        if (::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) | O_NONBLOCK) != 0) {
            return errno;
        }
        return 0;
    }
};

// The environment handed to the child: the shell's own, with the command's changes on top.
class ChildEnvironment {
  public:
    explicit ChildEnvironment(const std::vector<EnvironmentChange>& changes) {
        if (changes.empty()) {
            return;
        }
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            entries_.emplace_back(*entry);
        }
        for (const EnvironmentChange& change : changes) {
            const std::string prefix = change.name + "=";
            std::erase_if(entries_, [&](const std::string& entry) {
                return entry.compare(0, prefix.size(), prefix) == 0;
            });
            if (change.value) {
                entries_.push_back(prefix + *change.value);
            }
        }
        pointers_.reserve(entries_.size() + 1);
        for (std::string& entry : entries_) {
            pointers_.push_back(entry.data());
        }
        pointers_.push_back(nullptr);
        changed_ = true;
    }

    char** get() { return changed_ ? pointers_.data() : environ; }

  private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
    bool changed_ = false;
};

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

    // 0 or an errno value. `output` and `error` are the pipes of captured streams.
    int prepare(const ChildStreams& streams, const Pipe& output, const Pipe& error) {
        if (!actions_ok_ || !attributes_ok_) {
            return ENOMEM;
        }
        const std::pair<int, StreamSetup> wanted[] = {{STDIN_FILENO, streams.input},
                                                      {STDOUT_FILENO, streams.output},
                                                      {STDERR_FILENO, streams.error}};
        for (const auto& [fd, setup] : wanted) {
            if (setup == StreamSetup::Capture && fd != STDIN_FILENO) {
                const Pipe& pipe = fd == STDOUT_FILENO ? output : error;
                if (int rc = posix_spawn_file_actions_adddup2(&actions_, pipe.write_end, fd)) {
                    return rc;
                }
                continue;
            }
            if (setup == StreamSetup::Inherit) {
                continue;
            }
            // The null device, also for an input that asks to be captured: there is nothing to
            // hand the child.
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

int exit_code_of(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return status;
}

// GLib has already reaped the child when it calls back; nothing is left to do.
void on_released_child_exited(GPid, gint, gpointer) {}

void reap_from_main_loop(pid_t pid) {
    g_child_watch_add(pid, on_released_child_exited, nullptr);
}

// 0, or an errno value. Reads what is there now; `open` turns false at the end of the stream.
int drain_into(int fd, std::string& into, bool& open) {
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(count));
            continue;
        }
        if (count == 0) {
            open = false;
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        open = false;
        return errno;
    }
}

// ---- Runs with a completion callback ------------------------------------------------------------

// One run on the main loop. It lives until the child has been reaped and every captured stream
// has ended; the last of those sources hands the outcome to `done` and frees it.
struct AsyncRun {
    ChildDone done;
    ChildExit exit;
    int pending = 0;
    struct Stream {
        AsyncRun* run;
        int fd;
        std::string ChildExit::*into;
    };

    void settle_one() {
        if (--pending > 0) {
            return;
        }
        desk::guarded("child process callback", [&] { done(std::move(exit)); });
        delete this;
    }
};

void on_async_child_exited(GPid, gint status, gpointer data) {
    auto* run = static_cast<AsyncRun*>(data);
    run->exit.code = exit_code_of(status);
    run->settle_one();
}

gboolean on_async_output_ready(gint fd, GIOCondition, gpointer data) {
    auto* stream = static_cast<AsyncRun::Stream*>(data);
    bool open = true;
    (void)drain_into(fd, stream->run->exit.*(stream->into), open);
    if (open) {
        return G_SOURCE_CONTINUE;
    }
    ::close(stream->fd);
    AsyncRun* run = stream->run;
    delete stream;
    run->settle_one();
    return G_SOURCE_REMOVE;
}

struct StartFailure {
    ChildDone done;
    desk::Error error;
};

gboolean on_async_start_failed(gpointer data) {
    auto* failure = static_cast<StartFailure*>(data);
    desk::guarded("child process callback",
                  [&] { failure->done(desk::unexpected(std::move(failure->error))); });
    delete failure;
    return G_SOURCE_REMOVE;
}

}  // namespace

StartedChild::StartedChild(StartedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_fd_(std::exchange(other.output_fd_, -1)),
      error_fd_(std::exchange(other.error_fd_, -1)) {}

StartedChild::~StartedChild() {
    release();
}

void StartedChild::close_pipes() {
    close_fd(output_fd_);
    close_fd(error_fd_);
}

desk::Result<ChildExit> StartedChild::wait() {
    if (pid_ <= 0) {
        return desk::fail(system_error_text(ECHILD));
    }
    ChildExit exit;
    // Both captured streams are read together, so that a child filling one while the shell
    // waits on the other cannot stall.
    bool output_open = output_fd_ >= 0;
    bool error_open = error_fd_ >= 0;
    int read_failure = 0;
    while (output_open || error_open) {
        pollfd fds[2];
        nfds_t count = 0;
        if (output_open) {
            fds[count++] = {output_fd_, POLLIN, 0};
        }
        if (error_open) {
            fds[count++] = {error_fd_, POLLIN, 0};
        }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            read_failure = errno;
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            const bool is_output = fds[i].fd == output_fd_;
            bool& open = is_output ? output_open : error_open;
            if (int rc = drain_into(fds[i].fd, is_output ? exit.output : exit.error_output, open)) {
                read_failure = rc;
            }
        }
    }
    close_pipes();
    int status = 0;
    pid_t rc;
    while ((rc = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    const int saved = errno;
    pid_ = -1;
    if (rc < 0) {
        return desk::fail(system_error_text(saved));
    }
    if (read_failure != 0) {
        return desk::fail(system_error_text(read_failure));
    }
    exit.code = exit_code_of(status);
    return exit;
}

void StartedChild::release() {
    close_pipes();
    if (pid_ > 0) {
        reap_from_main_loop(pid_);
    }
    pid_ = -1;
}

desk::Result<StartedChild> start_child(const ChildCommand& command) {
    // POSIX has nothing like CREATE_NO_WINDOW; a child started without a console is the default.
    (void)command.creation;

    Pipe output;
    Pipe error;
    for (auto [setup, pipe] :
         {std::pair{command.streams.output, &output}, std::pair{command.streams.error, &error}}) {
        if (setup == StreamSetup::Capture) {
            if (int rc = pipe->open()) {
                return desk::fail(system_error_text(rc));
            }
        }
    }
    SpawnSetup setup;
    if (int rc = setup.prepare(command.streams, output, error)) {
        return desk::fail(system_error_text(rc));
    }
    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ChildEnvironment environment(command.environment);

    pid_t pid = -1;
    // glibc reports a failed exec (no such program, no permission) as the result of the call.
    const int rc = posix_spawnp(&pid, command.program.c_str(), setup.actions(), setup.attributes(),
                                argv.data(), environment.get());
    if (rc != 0) {
        return desk::fail(system_error_text(rc));
    }
    // The write ends belong to the child alone now, so that its end of writing ends our reading.
    close_fd(output.write_end);
    close_fd(error.write_end);
    return StartedChild(pid, std::exchange(output.read_end, -1), std::exchange(error.read_end, -1));
}

desk::Result<ChildExit> run_child(const ChildCommand& command) {
    DESK_TRY(child, start_child(command));
    return child.wait();
}

void run_child_async(const ChildCommand& command, ChildDone done) {
    auto child = start_child(command);
    if (!child) {
        g_idle_add(on_async_start_failed,
                   new StartFailure{std::move(done), std::move(child).error()});
        return;
    }
    auto* run = new AsyncRun{std::move(done), {}, 1};
    for (auto [fd, into] : {std::pair{&child->output_fd_, &ChildExit::output},
                            std::pair{&child->error_fd_, &ChildExit::error_output}}) {
        if (*fd < 0) {
            continue;
        }
        auto* stream = new AsyncRun::Stream{run, std::exchange(*fd, -1), into};
        ++run->pending;
        g_unix_fd_add(stream->fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                      on_async_output_ready, stream);
    }
    g_child_watch_add(std::exchange(child->pid_, -1), on_async_child_exited, run);
}

}  // namespace talvo
