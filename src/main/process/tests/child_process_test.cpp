#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "main/process/child_process.hpp"

namespace talvo {
namespace {

using namespace std::chrono_literals;

ChildCommand shell_script(std::string script, std::vector<std::string> extra = {}) {
    ChildCommand command{.program = "/bin/sh", .arguments = {"-c", std::move(script), "sh"}};
    for (auto& argument : extra) {
        command.arguments.push_back(std::move(argument));
    }
    command.streams = {StreamSetup::Null, StreamSetup::Capture, StreamSetup::Capture};
    return command;
}

// Turns the default main context, as the shell's event loop does, until `done` or 10 s.
template <class Done>
bool turn_main_context_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// The state letter of /proc/PID/stat ('Z' for a zombie), or 0 when there is no such process.
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

TEST(ChildProcess, WaitGivesTheExitCodeAndBothCapturedStreams) {
    // More than a pipe holds on each stream, written alternately: reading one stream only
    // while the child fills the other would never end.
    auto ended = run_child(shell_script(
        "i=0; while [ $i -lt 10000 ]; do echo out-line-$i; echo err-line-$i >&2; i=$((i+1)); "
        "done; exit 7"));
    ASSERT_TRUE(ended) << ended.error().message;
    EXPECT_EQ(ended->code, 7);
    EXPECT_EQ(ended->output.rfind("out-line-0\n", 0), 0u);
    EXPECT_TRUE(ended->output.ends_with("out-line-9999\n"));
    EXPECT_TRUE(ended->error_output.ends_with("err-line-9999\n"));
    EXPECT_EQ(ended->output.find("err-line"), std::string::npos);
}

TEST(ChildProcess, ArgumentsReachTheProgramAsGivenWithoutAShell) {
    const std::vector<std::string> tricky = {"", "two words", "$HOME; echo no", "-C", "\xd8\xaa"};
    auto ended = run_child(shell_script("for a in \"$@\"; do printf '[%s]' \"$a\"; done", tricky));
    ASSERT_TRUE(ended) << ended.error().message;
    EXPECT_EQ(ended->output, "[][two words][$HOME; echo no][-C][\xd8\xaa]");
}

TEST(ChildProcess, SignalEndsGive128PlusTheSignal) {
    auto ended = run_child(shell_script("kill -KILL $$"));
    ASSERT_TRUE(ended) << ended.error().message;
    EXPECT_EQ(ended->code, 128 + SIGKILL);
}

TEST(ChildProcess, EnvironmentChangesApplyOnTopOfTheShellsOwn) {
    ::setenv("TALVO_CHILD_KEPT", "kept", 1);
    ::setenv("TALVO_CHILD_GONE", "present", 1);
    ChildCommand command = shell_script(
        "printf '%s|%s|%s' \"$TALVO_CHILD_KEPT\" \"${TALVO_CHILD_GONE-unset}\" "
        "\"$TALVO_CHILD_NEW\"");
    command.environment = {{"TALVO_CHILD_GONE", std::nullopt}, {"TALVO_CHILD_NEW", "a=b c"}};
    auto ended = run_child(command);
    ASSERT_TRUE(ended) << ended.error().message;
    EXPECT_EQ(ended->output, "kept|unset|a=b c");
    // The shell's own environment is left as it was.
    EXPECT_STREQ(std::getenv("TALVO_CHILD_GONE"), "present");
    ::unsetenv("TALVO_CHILD_KEPT");
    ::unsetenv("TALVO_CHILD_GONE");
}

TEST(ChildProcess, MissingProgramFailsWithTheSystemsText) {
    auto started = start_child(ChildCommand{.program = "talvo-no-such-program-here"});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "No such file or directory");
    auto ran = run_child(ChildCommand{.program = "/nonexistent/program"});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().message, "No such file or directory");
}

TEST(ChildProcess, ReleasedChildIsReapedByTheMainLoop) {
    auto started = start_child(shell_script("exit 0"));
    ASSERT_TRUE(started) << started.error().message;
    const pid_t pid = started->pid();
    started->release();
    // No thread reaps it behind the loop's back: it ends and stays a zombie until the loop turns.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (process_state(pid) != 'Z' && std::chrono::steady_clock::now() < deadline) {
        g_usleep(1000);
    }
    EXPECT_EQ(process_state(pid), 'Z');
    EXPECT_TRUE(turn_main_context_until([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "the child was not reaped";
}

TEST(ChildProcess, AsyncRunAnswersFromTheMainLoop) {
    std::optional<desk::Result<ChildExit>> outcome;
    run_child_async(
        shell_script("printf hello; printf oops >&2; exit 3"),
        [&outcome](desk::Result<ChildExit> result) { outcome.emplace(std::move(result)); });
    EXPECT_FALSE(outcome) << "the callback ran before the main loop turned";
    ASSERT_TRUE(turn_main_context_until([&] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome) << outcome->error().message;
    EXPECT_EQ((*outcome)->code, 3);
    EXPECT_EQ((*outcome)->output, "hello");
    EXPECT_EQ((*outcome)->error_output, "oops");
}

TEST(ChildProcess, AsyncRunReportsAFailedStartFromTheMainLoop) {
    std::optional<desk::Result<ChildExit>> outcome;
    run_child_async(
        ChildCommand{.program = "talvo-no-such-program-here"},
        [&outcome](desk::Result<ChildExit> result) { outcome.emplace(std::move(result)); });
    EXPECT_FALSE(outcome);
    ASSERT_TRUE(turn_main_context_until([&] { return outcome.has_value(); }));
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().message, "No such file or directory");
}

}  // namespace
}  // namespace talvo
