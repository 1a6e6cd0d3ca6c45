/*
 * Runs real /bin/sh children through bed::Program and checks what it reports: captured lines, exit
 * codes, a failed start and cleanup. The scripts go through shell(), which turns echo off. The
 * destruction test reads /proc to see whether processes are gone, so it needs Linux.
 */
#include "bed/program.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>

#include "bed/wait.hpp"

namespace {

using namespace std::chrono_literals;

bed::ProgramOptions shell(const std::string& script) {
    bed::ProgramOptions options;
    options.binary = "/bin/sh";
    options.arguments = {"-c", script};
    options.echo = bed::Echo::no;
    return options;
}

// Gone, or a zombie waiting for whoever adopted it.
bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The command name stands in parentheses and may itself hold spaces or ')', so the last one is
    // searched for. In "42 (a) b) Z 1" the state letter is two characters past it.
    auto close_paren = line.rfind(')');
    return close_paren != std::string::npos && line.size() > close_paren + 2 &&
           line[close_paren + 2] == 'Z';
}

TEST(Program, CapturesBothStreamsLineByLineAndTheExitCode) {
    // The last piece, "tail", has no newline, yet it must count as a line and come back from
    // stdout_text() with one.
    bed::Program program(shell("echo one; echo two >&2; echo three; printf tail; exit 3"));
    ASSERT_TRUE(program.started()) << program.start_error();
    EXPECT_EQ(program.wait_exit(10s), 3);
    EXPECT_EQ(program.stdout_lines(), (std::vector<std::string>{"one", "three", "tail"}));
    EXPECT_EQ(program.stderr_lines(), (std::vector<std::string>{"two"}));
    EXPECT_EQ(program.stdout_text(), "one\nthree\ntail\n");
}

TEST(Program, LinesAreReadableWhileItRunsAndTerminateEndsIt) {
    // With exec, sleep takes over the shell's pid, so the signal reaches it directly and no child
    // is left holding the streams open.
    bed::Program program(shell("echo starting >&2; echo ready >&2; exec sleep 30"));
    ASSERT_TRUE(program.started()) << program.start_error();
    // Part of a line is enough to match, and the whole line comes back: "starting" lacks "read",
    // "ready" has it.
    EXPECT_EQ(program.wait_for_stderr_line("read", 10s), "ready");
    EXPECT_TRUE(program.running());
    EXPECT_EQ(program.wait_exit(50ms), std::nullopt);
    program.terminate();
    // Death by a signal is reported the way shells do it: 128 + 15 = 143 for SIGTERM.
    EXPECT_EQ(program.wait_exit(10s), 128 + SIGTERM);
    EXPECT_FALSE(program.running());
}

TEST(Program, WaitingForALineEndsWhenTheStreamEnds) {
    bed::Program program(shell("echo other >&2"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(program.wait_for_stderr_line("never printed", 20s), std::nullopt);
    // The bound is below the 20s timeout, so passing means the closed stream ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Program, AppliesEnvironmentChangesAndWorkingDirectory) {
    setenv("BED_PROGRAM_TEST_UNSET", "present", 1);
    // ${NAME-unset} falls back when the variable is absent, not when it is empty; merely blanking
    // it would print "set--/".
    auto options = shell("echo \"$BED_PROGRAM_TEST_SET-${BED_PROGRAM_TEST_UNSET-unset}-$(pwd)\"");
    options.environment = {{"BED_PROGRAM_TEST_SET", "set"},
                           {"BED_PROGRAM_TEST_UNSET", std::nullopt}};
    options.working_directory = "/";
    bed::Program program(std::move(options));
    ASSERT_EQ(program.wait_exit(10s), 0);
    EXPECT_EQ(program.stdout_lines(), (std::vector<std::string>{"set-unset-/"}));
}

TEST(Program, ReportsAProgramThatCannotStart) {
    bed::ProgramOptions options;
    options.binary = "/nonexistent/talvo-program";
    bed::Program program(std::move(options));
    EXPECT_FALSE(program.started());
    EXPECT_NE(program.start_error().find("/nonexistent/talvo-program"), std::string::npos);
    EXPECT_EQ(program.wait_exit(10ms), std::nullopt);
    EXPECT_FALSE(program.running());
}

TEST(Program, DestructionKillsTheProgramAndItsHelpers) {
    pid_t program_pid = 0;
    pid_t helper_pid = 0;
    {
        bed::Program program(shell("sleep 60 & echo $!; wait"));
        ASSERT_TRUE(program.started()) << program.start_error();
        auto line = program.wait_for_stdout_line("", 10s);
        ASSERT_TRUE(line.has_value());
        program_pid = program.pid();
        helper_pid = std::stoi(*line);
        EXPECT_FALSE(process_gone(helper_pid));
    }
    EXPECT_TRUE(process_gone(program_pid));
    // The helper is the shell's child, not ours, so its end is polled for, while the program must
    // be gone once the destructor returns.
    EXPECT_TRUE(bed::wait_until([&] { return process_gone(helper_pid); }, 10s));
}

}  // namespace
