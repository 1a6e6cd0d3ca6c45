#include "shared_signin/lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "scratch/dir.hpp"

namespace shared_signin {
namespace {

using namespace std::chrono_literals;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets a file's modification time `offset` from now (negative: in the past).
void set_mtime(const std::filesystem::path& path, std::chrono::nanoseconds offset) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto target =
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + offset;
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = std::chrono::duration_cast<std::chrono::seconds>(target).count();
    times[1].tv_nsec = (target % 1s).count();
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class Lock : public testing::Test {
  protected:
    std::filesystem::path dir() const { return temp_.path() / "signin"; }
    std::filesystem::path lock_file() const { return dir() / "device.lock"; }
    void plant_lock(std::chrono::nanoseconds age_offset) {
        std::filesystem::create_directory(dir());
        std::filesystem::permissions(dir(), std::filesystem::perms::owner_all);
        std::ofstream(lock_file()) << "1\n";
        set_mtime(lock_file(), age_offset);
    }
    scratch::Dir temp_{"signin-test"};
};

TEST_F(Lock, FirstLockMakesAPrivateDirectoryAndHoldsThePid) {
    {
        auto lock = acquire_device_lock(dir(), LOCK_TIMEOUT);
        ASSERT_TRUE(lock);
        EXPECT_TRUE(lock->armed());
        EXPECT_EQ(lock->path(), lock_file());
        EXPECT_EQ(read_text(lock_file()), std::to_string(::getpid()) + "\n");
        struct stat info {};
        ASSERT_EQ(::stat(dir().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    EXPECT_FALSE(std::filesystem::exists(lock_file()));
}

TEST_F(Lock, ReleaseRunsOnceAndMovesWithTheGuard) {
    auto lock = acquire_device_lock(dir(), 0ms);
    ASSERT_TRUE(lock);
    DeviceLock moved = std::move(lock).value();
    EXPECT_TRUE(std::filesystem::exists(lock_file()));
    release_device_lock(moved);
    EXPECT_FALSE(moved.armed());
    EXPECT_FALSE(std::filesystem::exists(lock_file()));
    // A lock taken by someone else afterwards survives a second release.
    auto next = acquire_device_lock(dir(), 0ms);
    ASSERT_TRUE(next);
    release_device_lock(moved);
    EXPECT_TRUE(std::filesystem::exists(lock_file()));
}

TEST_F(Lock, HeldLockTimesOutAfterTheWait) {
    auto held = acquire_device_lock(dir(), 0ms);
    ASSERT_TRUE(held);
    const auto started = std::chrono::steady_clock::now();
    auto second = acquire_device_lock(dir(), 300ms);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, LockFailure::Kind::TimedOut);
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 2s);
    EXPECT_TRUE(std::filesystem::exists(lock_file()));
}

TEST_F(Lock, StaleLockIsTakenOverAtOnce) {
    plant_lock(-21s);
    const auto started = std::chrono::steady_clock::now();
    auto lock = acquire_device_lock(dir(), 0ms);
    ASSERT_TRUE(lock);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(read_text(lock_file()), std::to_string(::getpid()) + "\n");
}

TEST_F(Lock, LockFromTheFutureIsNeverStale) {
    plant_lock(3600s);
    auto lock = acquire_device_lock(dir(), 100ms);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockFailure::Kind::TimedOut);
    EXPECT_EQ(read_text(lock_file()), "1\n");
}

TEST(LockFileIsStale, StrictlyMoreThanTwentySecondsInThePast) {
    constexpr std::int64_t kSecond = 1'000'000'000;
    const std::int64_t now = 1'700'000'000 * kSecond;
    EXPECT_FALSE(lock_file_is_stale(now, now));
    EXPECT_FALSE(lock_file_is_stale(now, now - 20 * kSecond));
    EXPECT_TRUE(lock_file_is_stale(now, now - 20 * kSecond - 1));
    EXPECT_TRUE(lock_file_is_stale(now, now - 21 * kSecond));
    EXPECT_FALSE(lock_file_is_stale(now, now + 1));
    EXPECT_FALSE(lock_file_is_stale(now, now + 3600 * kSecond));
}

TEST_F(Lock, DirectoryThatIsAFileIsAnIoError) {
    std::ofstream(temp_.path() / "file") << "x";
    for (const auto& bad : {temp_.path() / "file", temp_.path() / "file" / "sub"}) {
        auto lock = acquire_device_lock(bad, 0ms);
        ASSERT_FALSE(lock) << bad;
        EXPECT_EQ(lock.error().kind, LockFailure::Kind::Io);
        EXPECT_FALSE(lock.error().text.empty());
    }
}

// Another program of the family made the directory under a loose umask: it is ours, so it is
// tightened and used, and a sign-out written there is seen.
TEST_F(Lock, DirectoryWritableByOthersIsTightenedAndUsed) {
    std::filesystem::create_directory(dir());
    for (const mode_t mode : {0777, 0775, 0702}) {
        ASSERT_EQ(::chmod(dir().c_str(), mode), 0);
        {
            auto lock = acquire_device_lock(dir(), 0ms);
            ASSERT_TRUE(lock) << std::oct << mode << " " << lock.error().text;
            struct stat info {};
            ASSERT_EQ(::stat(dir().c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
        EXPECT_FALSE(std::filesystem::exists(lock_file()));
    }
}

TEST_F(Lock, DirectoryThatIsALinkIsRefused) {
    const auto real = temp_.path() / "real";
    std::filesystem::create_directory(real);
    std::filesystem::permissions(real, std::filesystem::perms::owner_all);
    std::filesystem::create_directory_symlink(real, dir());
    auto lock = acquire_device_lock(dir(), 0ms);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockFailure::Kind::Io);
    EXPECT_TRUE(std::filesystem::is_empty(real));
}

// A stale "device.lock" that cannot be removed is waited for like a held one, and the wait
// ends with TimedOut instead of spinning.
TEST_F(Lock, StaleLockThatCannotBeRemovedTimesOut) {
    std::filesystem::create_directory(dir());
    std::filesystem::permissions(dir(), std::filesystem::perms::owner_all);
    std::filesystem::create_directory(lock_file());
    set_mtime(lock_file(), -60s);
    struct rusage before {
    }, after{};
    ::getrusage(RUSAGE_THREAD, &before);
    const auto started = std::chrono::steady_clock::now();
    auto lock = acquire_device_lock(dir(), LOCK_TIMEOUT);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ::getrusage(RUSAGE_THREAD, &after);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockFailure::Kind::TimedOut);
    EXPECT_GE(elapsed, LOCK_TIMEOUT);
    EXPECT_LT(elapsed, LOCK_TIMEOUT + 2s);
    // Paused between attempts rather than busy: far less CPU time than wall time.
    const auto cpu = std::chrono::seconds(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                     std::chrono::microseconds(after.ru_utime.tv_usec - before.ru_utime.tv_usec) +
                     std::chrono::seconds(after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                     std::chrono::microseconds(after.ru_stime.tv_usec - before.ru_stime.tv_usec);
    EXPECT_LT(cpu, 1s);
    EXPECT_TRUE(std::filesystem::is_directory(lock_file()));
}

// A holder that renews keeps its lock past the stale age; a contender still waits.
TEST_F(Lock, RenewedLockIsNotStale) {
    auto lock = acquire_device_lock(dir(), 0ms);
    ASSERT_TRUE(lock);
    set_mtime(lock_file(), -25s);
    lock->renew();
    auto contender = acquire_device_lock(dir(), 100ms);
    ASSERT_FALSE(contender);
    EXPECT_EQ(contender.error().kind, LockFailure::Kind::TimedOut);
    // The renewed file is still the guard's own: its end removes it.
    release_device_lock(*lock);
    EXPECT_FALSE(std::filesystem::exists(lock_file()));
}

// Renewing never touches a lock file that another program made after taking ours over.
TEST_F(Lock, RenewLeavesALockThatReplacedOurs) {
    auto lock = acquire_device_lock(dir(), 0ms);
    ASSERT_TRUE(lock);
    std::filesystem::remove(lock_file());
    std::ofstream(lock_file()) << "other\n";
    set_mtime(lock_file(), -25s);
    lock->renew();
    struct stat info {};
    ASSERT_EQ(::stat(lock_file().c_str(), &info), 0);
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    EXPECT_GT(now.tv_sec - info.st_mtim.tv_sec, 20);
}

TEST_F(Lock, DirectoryOfAnotherUserIsRefused) {
    std::filesystem::create_directory(dir());
    ::chmod(dir().c_str(), 0700);
    if (::chown(dir().c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
        GTEST_SKIP() << "cannot give a directory to another user here";
    }
    auto lock = acquire_device_lock(dir(), 0ms);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockFailure::Kind::Io);
}

TEST_F(Lock, PlantedLinkIsNotWrittenThrough) {
    std::filesystem::create_directory(dir());
    std::filesystem::permissions(dir(), std::filesystem::perms::owner_all);
    const auto victim = temp_.path() / "victim";
    std::filesystem::create_symlink(victim, lock_file());
    auto lock = acquire_device_lock(dir(), 0ms);
    EXPECT_FALSE(lock);
    EXPECT_FALSE(std::filesystem::exists(victim));
}

// Another remover holds the directory's removal lock while the judged stale file is replaced by
// a fresh lock; the waiting remover must look again and leave the fresh lock alone.
TEST_F(Lock, StaleRemovalNeverTakesAFreshLock) {
    plant_lock(-30s);
    const int dir_fd = ::open(dir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir_fd, 0);
    ASSERT_EQ(::flock(dir_fd, LOCK_EX), 0);

    auto contender = std::async(std::launch::async,
                                [this] { return acquire_device_lock(dir(), 200ms).has_value(); });
    std::this_thread::sleep_for(200ms);  // the contender now waits for the removal lock
    std::filesystem::remove(lock_file());
    std::ofstream(lock_file()) << "fresh\n";
    ::close(dir_fd);

    EXPECT_FALSE(contender.get());
    EXPECT_EQ(read_text(lock_file()), "fresh\n");
}

// A holder that outlived LOCK_STALE_AGE lost its lock; its release must not remove the lock of
// the program that took over.
TEST_F(Lock, ReleaseLeavesALockThatReplacedOurs) {
    auto lock = acquire_device_lock(dir(), 0ms);
    ASSERT_TRUE(lock);
    std::filesystem::remove(lock_file());
    std::ofstream(lock_file()) << "other\n";
    release_device_lock(*lock);
    EXPECT_EQ(read_text(lock_file()), "other\n");
}

}  // namespace
}  // namespace shared_signin
