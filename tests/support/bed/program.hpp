#pragma once

// A program under test started without a shell, with its output captured line by line while it
// runs. The program gets its own process group; whatever is left of the group is killed when
// the Program object goes away.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bed/paths.hpp"

namespace bed {

// One change to the inherited environment: set NAME to a value, or unset it (nullopt).
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Copy the program's output to the test's stderr (prefixed) so that a failing test shows it.
enum class Echo { yes, no };

struct ProgramOptions {
    // Path, or a bare name looked up on PATH.
    std::string binary = product_binary();
    std::vector<std::string> arguments;
    std::vector<EnvChange> environment;
    // Empty: the test's current folder.
    std::string working_directory;
    Echo echo = Echo::yes;
};

class Program {
  public:
    explicit Program(ProgramOptions options);
    // The product binary with these arguments and environment changes.
    explicit Program(std::vector<std::string> arguments, std::vector<EnvChange> environment = {});
    ~Program();

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // False when the program could not be started; start_error() says why.
    bool started() const { return pid_ > 0; }
    const std::string& start_error() const { return start_error_; }
    pid_t pid() const { return pid_; }

    // Complete lines so far (a last line without a newline counts once the stream ends).
    std::vector<std::string> stdout_lines() const;
    std::vector<std::string> stderr_lines() const;
    std::string stdout_text() const;
    std::string stderr_text() const;

    // The first line containing `substring`, waiting up to `timeout` for it.
    std::optional<std::string> wait_for_stdout_line(std::string_view substring,
                                                    std::chrono::milliseconds timeout);
    std::optional<std::string> wait_for_stderr_line(std::string_view substring,
                                                    std::chrono::milliseconds timeout);

    // The exit code once the program has ended (128 + signal number when a signal ended it), or
    // nothing if it is still running after `timeout`. Output written before the end is in.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    bool running();

    // SIGTERM to the program; kill() sends SIGKILL to its whole process group.
    void terminate();
    void kill();

  private:
    struct Stream {
        std::vector<std::string> lines;
        std::string partial;
        bool ended = false;
    };

    void start(const ProgramOptions& options);
    void read_output(int out_fd, int err_fd);
    void take_chunk(Stream& stream, const char* data, size_t size, const char* tag);
    std::optional<std::string> wait_for_line(const Stream& stream, std::string_view substring,
                                             std::chrono::milliseconds timeout);
    bool reap(int flags);

    std::string name_;
    Echo echo_ = Echo::yes;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
    std::string start_error_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Stream out_;
    Stream err_;
    int stop_read_ = -1;
    int stop_write_ = -1;
    std::thread reader_;
};

}  // namespace bed
