// The device lock between real processes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "desk/core/compiler_quirks.hpp"
#include "scratch/dir.hpp"
#include "shared_signin/lock.hpp"

namespace shared_signin {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

// The path of the worker program, supplied by the build as a macro.
const std::string kWorker = SHARED_SIGNIN_LOCK_WORKER;

// Ages a file without waiting: an offset of -21s makes it look modified 21 seconds ago. A failed
// assertion here leaves only this helper, and the calling test goes on.
void set_mtime_offset(const std::filesystem::path& path, std::chrono::seconds offset) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    struct timespec times[2];
    // Leaves the access time as it is; tv_sec of this entry is then ignored.
    times[0].tv_nsec = UTIME_OMIT;
    // File times follow the wall clock, so the steady clock used for the waits would not do here.
    times[1].tv_sec = ::time(nullptr) + offset.count();
    times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Gives each test its own lock directory inside a scratch directory, with the ready files and logs
// kept beside it rather than in it.
class LockProcesses : public testing::Test {
  protected:
    std::filesystem::path dir() const { return temp_.path() / "signin"; }
    std::filesystem::path lock_file() const { return dir() / LOCK_FILE_NAME; }

    // A worker that takes the lock and holds it until it is killed.
    ChildProcess start_holder() {
        // A new name for each holder, so a ready file left by an earlier one cannot end the wait
        // too soon.
        const auto ready = temp_.path() / ("ready-" + std::to_string(holders_++));
        ChildProcess holder(kWorker, {"hold", dir().string(), ready.string()});
        // EXPECT rather than ASSERT, because ASSERT can only return from a void function.
        EXPECT_TRUE(holder.started());
        EXPECT_TRUE(wait_for_file(ready, 10s));
        return holder;
    }

    scratch::Dir temp_{"signin-test"};
    int holders_ = 0;
};

// 24 processes with 5 rounds each must log 120 complete turns under 24 different pids.
TEST_F(LockProcesses, ManyProcessesNeverHoldAtOnceAndAllGetTheirTurn) {
    constexpr int kProcesses = 24;
    constexpr int kRounds = 5;
    const auto log = temp_.path() / "log";
    std::vector<ChildProcess> workers;
    for (int i = 0; i < kProcesses; ++i) {
        workers.emplace_back(kWorker,
                             std::vector<std::string>{"rounds", dir().string(), log.string(),
                                                      std::to_string(kRounds)});
        ASSERT_TRUE(workers.back().started());
    }
    // Waiting for all the workers first means the log is complete when it is read. A worker that
    // runs out of time yields no value, which also fails the comparison with 0.
    for (auto& worker : workers) {
        EXPECT_EQ(worker.wait_exit(120s), 0);
    }

    // Every "+pid" is followed directly by the same "-pid": no two holders at once.
    std::ifstream in(log);
    std::string enter;
    std::string leave;
    std::map<std::string, int> turns;
    int pairs = 0;
    while (std::getline(in, enter)) {
        ASSERT_TRUE(std::getline(in, leave)) << "unfinished turn " << enter;
        ASSERT_EQ(enter.front(), '+') << enter;
        // After "+41" the next line must be "-41"; a "+57" there would mean that a second process
        // entered during the turn.
        DESK_GCC12_BOGUS_RESTRICT(ASSERT_EQ(leave, "-" + enter.substr(1)) << "overlapping holders";)
        ++turns[enter.substr(1)];
        ++pairs;
    }
    EXPECT_EQ(pairs, kProcesses * kRounds);
    EXPECT_EQ(turns.size(), static_cast<std::size_t>(kProcesses));
    // The last release must remove the lock file too.
    EXPECT_FALSE(std::filesystem::exists(lock_file()));
}

TEST_F(LockProcesses, LockHeldByAnotherProcessTimesOutAfterAboutThreeSeconds) {
    // Must stay in scope: its destructor would kill the worker that holds the lock.
    auto holder = start_holder();
    const auto started = std::chrono::steady_clock::now();
    auto lock = acquire_device_lock(dir(), LOCK_TIMEOUT);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockFailure::Kind::TimedOut);
    // The lower bound shows that the whole timeout was waited out; the upper one leaves room for a
    // slow machine.
    EXPECT_GE(elapsed, 3s);
    EXPECT_LT(elapsed, 6s);
    // Giving up must not remove the file of the process that holds the lock.
    EXPECT_TRUE(std::filesystem::exists(lock_file()));
}

TEST_F(LockProcesses, LockLeftByAKilledProcessIsTakenOverOnceStale) {
    auto holder = start_holder();
    // SIGKILL leaves the worker no chance to clean up, so its lock file stays behind.
    holder.kill_now();
    ASSERT_TRUE(std::filesystem::exists(lock_file()));

    // Still fresh: not taken.
    EXPECT_FALSE(acquire_device_lock(dir(), 100ms));
    // Modified 21 s ago: removed and taken without waiting.
    set_mtime_offset(lock_file(), -21s);
    const auto started = std::chrono::steady_clock::now();
    auto lock = acquire_device_lock(dir(), LOCK_TIMEOUT);
    ASSERT_TRUE(lock);
    // Far below the three-second timeout, so the lock came from the stale check and not from a
    // long wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST_F(LockProcesses, LockFileInTheFutureIsNeverStale) {
    auto holder = start_holder();
    holder.kill_now();
    // Set an hour ahead, after the holder is gone, so the file's age is negative and stays so for
    // the whole wait.
    set_mtime_offset(lock_file(), 3600s);
    const auto started = std::chrono::steady_clock::now();
    auto lock = acquire_device_lock(dir(), LOCK_TIMEOUT);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockFailure::Kind::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 3s);
    // Even with no living holder, the file must still be there after the timeout.
    EXPECT_TRUE(std::filesystem::exists(lock_file()));
}

// Many processes meet one stale lock at once: exactly one wins each turn, none loses its lock
// to another's stale removal.
TEST_F(LockProcesses, ContendersOnAStaleLockStillExcludeEachOther) {
    // No worker has run yet in this test, so the directory and the lock file are made by hand.
    std::filesystem::create_directory(dir());
    std::filesystem::permissions(dir(), std::filesystem::perms::owner_all);
    // The temporary stream closes at the end of this statement; a later flush would renew the
    // modification time set next.
    std::ofstream(lock_file()) << "1\n";
    set_mtime_offset(lock_file(), -60s);

    const auto log = temp_.path() / "log";
    std::vector<ChildProcess> workers;
    for (int i = 0; i < 20; ++i) {
        workers.emplace_back(kWorker,
                             std::vector<std::string>{"rounds", dir().string(), log.string(), "2"});
    }
    for (auto& worker : workers) {
        EXPECT_EQ(worker.wait_exit(120s), 0);
    }
    std::ifstream in(log);
    std::string enter;
    std::string leave;
    int pairs = 0;
    // An entry without its leave line ends the loop uncounted, and the total below then falls
    // short.
    while (std::getline(in, enter) && std::getline(in, leave)) {
        DESK_GCC12_BOGUS_RESTRICT(ASSERT_EQ(leave, "-" + enter.substr(1)) << "overlapping holders";)
        ++pairs;
    }
    // 20 workers with 2 rounds each.
    EXPECT_EQ(pairs, 40);
}

}  // namespace
}  // namespace shared_signin
