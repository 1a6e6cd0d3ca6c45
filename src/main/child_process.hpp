#pragma once

// Child processes without a shell: a program name (searched on PATH unless it holds a "/"), an
// argument vector, and each standard stream either inherited or the null device. A started child
// is either waited for or released; a released child is reaped by a detached thread so that it
// never stays behind as a zombie.

#include <sys/types.h>

#include <string>
#include <vector>

#include "desk/core/result.hpp"

namespace talvo {

enum class StreamSetup { Inherit, Null };

struct ChildStreams {
    StreamSetup input = StreamSetup::Inherit;
    StreamSetup output = StreamSetup::Inherit;
    StreamSetup error = StreamSetup::Inherit;
};

// Windows starts some children with CREATE_NO_WINDOW; POSIX has no such flag and ignores it.
enum class WindowsCreation { Default, NoWindow };

struct ChildCommand {
    std::string program;
    std::vector<std::string> arguments;  // without the program name itself
    ChildStreams streams;
    WindowsCreation creation = WindowsCreation::Default;
};

class StartedChild {
  public:
    explicit StartedChild(pid_t pid) : pid_(pid) {}
    StartedChild(StartedChild&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    StartedChild& operator=(StartedChild&&) = delete;
    StartedChild(const StartedChild&) = delete;
    // A child neither waited for nor released is released.
    ~StartedChild();

    pid_t pid() const { return pid_; }

    // Waits for the child to end; gives its exit code (128 + signal number for a child ended by a
    // signal) or the system's error text.
    desk::Result<int, std::string> wait();

    // Lets the child run on; it is reaped in the background when it ends.
    void release();

  private:
    pid_t pid_;
};

// Starts the child; the error is the system's error text (strerror).
desk::Result<StartedChild, std::string> start_child(const ChildCommand& command);

// Starts the child and waits for it.
desk::Result<int, std::string> run_child(const ChildCommand& command);

}  // namespace talvo
