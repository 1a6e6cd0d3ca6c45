#pragma once

// The one way the shell starts child processes: a program name (searched on PATH unless it holds
// a "/"), an argument vector handed to the program as is (never through a shell), the shell's own
// environment with the command's changes on top, and each standard stream inherited, the null
// device or captured.
//
// A child is run in one of three ways: waited for on the calling thread, run with a completion
// callback on the main loop, or released to run on. Every child that is not waited for is reaped
// by a GLib child watch on the default main context, so none stays behind as a zombie and no
// thread is spent on it.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desk/core/result.hpp"

namespace talvo {

// Capture is for the output streams only; the captured bytes reach the caller in ChildExit.
enum class StreamSetup { Inherit, Null, Capture };

struct ChildStreams {
    StreamSetup input = StreamSetup::Inherit;
    StreamSetup output = StreamSetup::Inherit;
    StreamSetup error = StreamSetup::Inherit;
};

// Windows starts some children with CREATE_NO_WINDOW; POSIX has no such flag and ignores it.
enum class WindowsCreation { Default, NoWindow };

// One change to the environment the child inherits: a value to set, or none to remove the name.
struct EnvironmentChange {
    std::string name;
    std::optional<std::string> value;
};

struct ChildCommand {
    std::string program{};
    std::vector<std::string> arguments{};  // without the program name itself
    ChildStreams streams{};
    WindowsCreation creation = WindowsCreation::Default;
    std::vector<EnvironmentChange> environment{};
};

// How a child ended, with what it wrote on the captured streams.
struct ChildExit {
    int code = 0;  // its exit code, or 128 + the signal number for a child ended by a signal
    std::string output;
    std::string error_output;
};

using ChildDone = std::function<void(desk::Result<ChildExit>)>;

class StartedChild {
  public:
    StartedChild(StartedChild&& other) noexcept;
    StartedChild& operator=(StartedChild&&) = delete;
    StartedChild(const StartedChild&) = delete;
    // A child neither waited for nor released is released.
    ~StartedChild();

    pid_t pid() const { return pid_; }

    // Waits for the child to end, reading the captured streams meanwhile; gives how it ended or
    // the system's error text.
    desk::Result<ChildExit> wait();

    // Lets the child run on; the main loop reaps it when it ends. Its captured streams, if any,
    // are closed.
    void release();

  private:
    friend desk::Result<StartedChild> start_child(const ChildCommand& command);
    friend void run_child_async(const ChildCommand& command, ChildDone done);
    StartedChild(pid_t pid, int output_fd, int error_fd)
        : pid_(pid), output_fd_(output_fd), error_fd_(error_fd) {}
    void close_pipes();

    pid_t pid_;
    int output_fd_;
    int error_fd_;
};

// Starts the child; the error is the system's error text (strerror).
desk::Result<StartedChild> start_child(const ChildCommand& command);

// Starts the child and waits for it on the calling thread.
desk::Result<ChildExit> run_child(const ChildCommand& command);

// Starts the child and returns at once; `done` runs on the thread of the default main context
// (the main thread) once the child has ended and its captured streams are read to their end, or
// with the system's error text when it could not be started. `done` always runs from the main
// loop, never before this call returns.
void run_child_async(const ChildCommand& command, ChildDone done);

}  // namespace talvo
