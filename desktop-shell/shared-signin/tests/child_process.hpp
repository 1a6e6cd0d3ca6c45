/*
 * Spawns a program with its own argument list and environment, and ties the child's life to the
 * object: a child not yet reaped is killed and reaped on destruction. A positive pid_ means there
 * is a child still to reap; -1 means that none was started, that it was reaped, or that it was
 * moved to another object.
 */
#pragma once

// Starts helper programs of these tests directly (no shell) and waits for them.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace shared_signin::testing_support {

class ChildProcess {
  public:
    // `extra_env` entries are "NAME=value" and override the inherited ones.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extra_env = {}) {
        std::vector<std::string> argv_text{program};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        // These pointers borrow from argv_text, so that vector must be complete before they are
        // taken and outlive the spawn call.
        std::vector<char*> argv;
        for (auto& arg : argv_text) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);

        std::vector<std::string> env_text;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            // The name keeps its "=", so an extra "PATH=/x" replaces "PATH=/bin" but leaves
            // "PATH_INFO=1" alone.
            const auto name = text.substr(0, text.find('=') + 1);
            bool overridden = false;
            for (const auto& extra : extra_env) {
                overridden = overridden || extra.starts_with(name);
            }
            if (!overridden) {
                env_text.push_back(text);
            }
        }
        env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
        std::vector<char*> envp;
        for (auto& entry : env_text) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        // The program must be given as a path, since posix_spawn does not search PATH.
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) !=
            0) {
            pid_ = -1;
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // The source gives up the pid, so destroying it cannot kill the child; this lets the tests
    // keep children in a growing vector.
    ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The exit code, -signal for a killed child, nothing when it is still running at the end.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                // Once reaped, the pid may be reused by the system, so it must not be signalled
                // again.
                pid_ = -1;
                // Exit code 3 gives 3; death by SIGKILL gives -9.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            // Tested after the poll, so even a zero timeout looks at the child once.
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

    // Returns only after the child has been reaped, so it can do nothing more afterwards.
    void kill_now() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
};

}  // namespace shared_signin::testing_support
