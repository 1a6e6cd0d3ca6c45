/*
 * Runs a child program in a process group of its own and collects its output line by line. start()
 * ties stdout and stderr to pipes, and a reader thread fills one stream for each under mutex_,
 * announcing news through changed_, on which the waiting methods sleep. The exit status takes
 * another route: reap() fetches it on the caller's thread and keeps it in exit_code_. The
 * destructor kills what still runs, then stops and joins the reader before the members it uses go
 * away.
 */
#include "bed/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

extern char** environ;

namespace bed {
namespace {

// After the program has ended, how long its output may take to drain. Children of the program
// (WebKit's helper processes) can hold the pipes open longer; their late lines are not awaited.
constexpr auto kDrainAfterExit = std::chrono::milliseconds(500);

// Going through a map lets a change replace the inherited entry instead of adding a second one of
// the same name. A change without a value removes the variable.
std::vector<std::string> build_environment(const std::vector<EnvChange>& changes) {
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        // Only the first '=' separates: "A=b=c" is the name "A" with the value "b=c".
        auto equals = text.find('=');
        if (equals != std::string_view::npos) {
            values[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            values[name] = *value;
        } else {
            values.erase(name);
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : values) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The result points into `strings`, which must neither change nor go away while the pointers are
// in use. The closing null is what the spawn calls expect at the end of argv and envp.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& text : strings) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

// Spawn attributes and file actions released on every path out of start().
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    bool open() {
        int fds[2];
        // Close-on-exec keeps these descriptors out of spawned programs. The copies that dup2
        // makes in the child lack the flag, so stdout and stderr survive. On failure both ends
        // stay -1 and close_all() has nothing to do.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        read_end = fds[0];
        write_end = fds[1];
        return true;
    }
    void close_write() {
        if (write_end >= 0) {
            ::close(write_end);
            // -1 marks the end as closed, so that close_all() may follow close_write() without
            // closing a descriptor number twice.
            write_end = -1;
        }
    }
    void close_all() {
        close_write();
        if (read_end >= 0) {
            ::close(read_end);
            read_end = -1;
        }
    }
};

}  // namespace

Program::Program(ProgramOptions options) {
    start(options);
}

Program::Program(std::vector<std::string> arguments, std::vector<EnvChange> environment) {
    ProgramOptions options;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    start(options);
}

Program::~Program() {
    if (started() && !exit_code_) {
        // SIGKILL cannot be caught or ignored, so the blocking reap that follows comes to an end
        // and leaves no zombie.
        kill();
        reap(0);
    } else if (started()) {
        // Helpers the program left behind would keep the pipes (and the reader) alive.
        ::kill(-pid_, SIGKILL);
    }
    if (reader_.joinable()) {
        // Give the output a moment to drain, then stop the reader whatever holds the pipes.
        {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, kDrainAfterExit, [&] { return out_.ended && err_.ended; });
        }
        if (stop_write_ >= 0) {
            // One byte makes the stop pipe readable, which wakes the reader from a poll() that has
            // no timeout of its own.
            [[maybe_unused]] auto written = ::write(stop_write_, "x", 1);
        }
        reader_.join();
    }
    // Closed only after the join, because the reader polls stop_read_ until it ends.
    for (int fd : {stop_read_, stop_write_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void Program::start(const ProgramOptions& options) {
    name_ = std::filesystem::path(options.binary).filename().string();
    echo_ = options.echo;
    Pipe out, err;
    if (!out.open() || !err.open()) {
        // errno is read before the closes below, which could overwrite it.
        start_error_ = std::string("pipe: ") + std::strerror(errno);
        out.close_all();
        err.close_all();
        return;
    }

    SpawnSetup setup;
    // A program that reads its input sees the end at once instead of waiting for a terminal.
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.write_end, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err.write_end, STDERR_FILENO);
    if (!options.working_directory.empty()) {
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_directory.c_str());
    }
    // Own process group, default signal handling and an empty mask, whatever the test set up.
    sigset_t defaults, empty;
    sigemptyset(&empty);
    sigfillset(&defaults);
    // The action of these two signals cannot be changed, so they are left out of the set.
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&setup.attributes, &empty);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    // Zero makes the child leader of a new group whose id is its own pid. That is why a signal to
    // -pid_ also reaches descendants that stayed in the group.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_strings{options.binary};
    argv_strings.insert(argv_strings.end(), options.arguments.begin(), options.arguments.end());
    auto env_strings = build_environment(options.environment);
    auto argv = pointers(argv_strings);
    auto envp = pointers(env_strings);

    // A name without a slash is looked up as a shell would do it, but along the PATH of this
    // process, not the one in options.environment.
    const bool search_path = options.binary.find('/') == std::string::npos;
    const int error = search_path ? posix_spawnp(&pid_, options.binary.c_str(), &setup.actions,
                                                 &setup.attributes, argv.data(), envp.data())
                                  : posix_spawn(&pid_, options.binary.c_str(), &setup.actions,
                                                &setup.attributes, argv.data(), envp.data());
    // The child has its own copies by now. With these left open here, the reader would never see
    // the end of the output.
    out.close_write();
    err.close_write();
    if (error != 0) {
        pid_ = -1;
        // The spawn functions return the error number instead of setting errno.
        start_error_ = "cannot start " + options.binary + ": " + std::strerror(error);
        out.close_all();
        err.close_all();
        return;
    }
    int stop[2];
    if (pipe2(stop, O_CLOEXEC) == 0) {
        stop_read_ = stop[0];
        stop_write_ = stop[1];
    }
    // The reader takes over both read ends and closes them itself.
    reader_ = std::thread(
        [this, out_fd = out.read_end, err_fd = err.read_end] { read_output(out_fd, err_fd); });
}

void Program::read_output(int out_fd, int err_fd) {
    // The third descriptor is the stop pipe: a helper that left the process group can hold the
    // output pipes open for ever, and the destructor must not wait for it.
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {stop_read_, POLLIN, 0}};
    Stream* streams[2] = {&out_, &err_};
    const char* tags[2] = {"out", "err"};
    int open_count = 2;
    char buffer[8192];
    while (open_count > 0) {
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Stopping goes before output: whatever is still in the pipes at this point is not read.
        if (fds[2].revents != 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // poll() passes over negative descriptors, so a finished stream stays in the array as
            // -1. Any event leads to a read, a hang-up included: remaining data comes out first,
            // and a count of 0 then marks the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                take_chunk(*streams[i], buffer, static_cast<size_t>(count), tags[i]);
                continue;
            }
            if (count < 0 && errno == EINTR) {
                continue;
            }
            ::close(fds[i].fd);
            fds[i].fd = -1;
            --open_count;
            std::lock_guard lock(mutex_);
            // A last line without a newline still counts: "a\nb" ends up as "a" and "b".
            if (!streams[i]->partial.empty()) {
                streams[i]->lines.push_back(std::move(streams[i]->partial));
                streams[i]->partial.clear();
            }
            streams[i]->ended = true;
            changed_.notify_all();
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd >= 0) {
            ::close(fds[i].fd);
        }
    }
    std::lock_guard lock(mutex_);
    // Also covers leaving the loop early, so that waiters wake up instead of sitting out their
    // timeouts.
    out_.ended = err_.ended = true;
    changed_.notify_all();
}

// Chunks break anywhere, so the unfinished tail waits in `partial`. With "ab" waiting, the chunk
// "c\nd\ne" adds the lines "abc" and "d" and leaves "e".
void Program::take_chunk(Stream& stream, const char* data, size_t size, const char* tag) {
    std::vector<std::string> complete;
    {
        std::lock_guard lock(mutex_);
        stream.partial.append(data, size);
        size_t start = 0;
        for (size_t newline; (newline = stream.partial.find('\n', start)) != std::string::npos;
             start = newline + 1) {
            complete.push_back(stream.partial.substr(start, newline - start));
        }
        stream.partial.erase(0, start);
        stream.lines.insert(stream.lines.end(), complete.begin(), complete.end());
    }
    changed_.notify_all();
    // Echoing works on the local copies after the lock is released, so slow output to stderr does
    // not hold up threads that want the lines.
    if (echo_ == Echo::yes) {
        for (const auto& line : complete) {
            std::fprintf(stderr, "[%s %s] %s\n", name_.c_str(), tag, line.c_str());
        }
    }
}

// Returns a copy, since the reader may add lines as soon as the lock is released.
std::vector<std::string> Program::stdout_lines() const {
    std::lock_guard lock(mutex_);
    return out_.lines;
}

std::vector<std::string> Program::stderr_lines() const {
    std::lock_guard lock(mutex_);
    return err_.lines;
}

namespace {
std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}
}  // namespace

std::string Program::stdout_text() const {
    return join_lines(stdout_lines());
}

std::string Program::stderr_text() const {
    return join_lines(stderr_lines());
}

std::optional<std::string> Program::wait_for_line(const Stream& stream, std::string_view substring,
                                                  std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Lives outside the predicate so that a wake-up searches only new lines. It starts at 0, so a
    // line that arrived before the call is found as well.
    size_t checked = 0;
    std::optional<std::string> found;
    changed_.wait_for(lock, timeout, [&] {
        for (; checked < stream.lines.size(); ++checked) {
            if (stream.lines[checked].find(substring) != std::string::npos) {
                found = stream.lines[checked];
                return true;
            }
        }
        // No more lines can come after the end, so the wait stops early with `found` still empty.
        return stream.ended;
    });
    return found;
}

std::optional<std::string> Program::wait_for_stdout_line(std::string_view substring,
                                                         std::chrono::milliseconds timeout) {
    return wait_for_line(out_, substring, timeout);
}

std::optional<std::string> Program::wait_for_stderr_line(std::string_view substring,
                                                         std::chrono::milliseconds timeout) {
    return wait_for_line(err_, substring, timeout);
}

// With flags 0 this blocks until the program ends; with WNOHANG it only looks. True means there is
// nothing left to wait for, which includes a program that never started. The status can be fetched
// from the system only once, hence the check of exit_code_ first.
bool Program::reap(int flags) {
    if (!started()) {
        return true;
    }
    if (exit_code_) {
        return true;
    }
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid_, &status, flags);
    } while (result < 0 && errno == EINTR);
    // Under WNOHANG, waitpid returns 0 while the program is still running.
    if (result != pid_) {
        return false;
    }
    // Follows the shell's convention: exit(3) gives 3, death by SIGKILL (9) gives 137.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

// waitpid has no timeout, so this polls; even a zero timeout looks once. nullopt means either
// never started or still running, and in the latter case the program is left alone.
std::optional<int> Program::wait_exit(std::chrono::milliseconds timeout) {
    if (!started()) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reap(WNOHANG)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::unique_lock lock(mutex_);
    // Output can trail the exit, so the reader gets a short while to catch up before the caller
    // looks at the lines.
    changed_.wait_for(lock, kDrainAfterExit, [&] { return out_.ended && err_.ended; });
    return exit_code_;
}

// Not a mere query: if the program has just ended, this collects its status and fills exit_code_.
bool Program::running() {
    return started() && !reap(WNOHANG);
}

void Program::terminate() {
    // Asks the program alone to stop, whereas kill() takes the whole group. Nothing is sent once
    // the status has been collected, as the pid may then belong to another process.
    if (running()) {
        ::kill(pid_, SIGTERM);
    }
}

void Program::kill() {
    if (started()) {
        ::kill(-pid_, SIGKILL);
        // Reaches the program itself even if it has moved to another process group.
        if (!exit_code_) {
            ::kill(pid_, SIGKILL);
        }
    }
}

}  // namespace bed
