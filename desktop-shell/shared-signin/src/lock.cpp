#include "shared_signin/lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "desk/core/errno_text.hpp"
#include "desk/core/private_dir.hpp"

namespace shared_signin {

namespace {

std::int64_t to_ns(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::int64_t wall_clock_ns() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return to_ns(now);
}

std::optional<struct stat> lock_file_info(int dir) {
    struct stat info {};
    if (::fstatat(dir, LOCK_FILE_NAME, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return info;
}

// Removal of a lock file takes an advisory lock on the sign-in directory, so that two programs
// that judged the same stale file (or a holder and a taker-over) cannot remove each other's
// fresh lock: under it the file is looked at once more and removed only when it is still the
// very file that was judged.
class DirectoryRemovalGuard {
  public:
    explicit DirectoryRemovalGuard(int dir) : dir_(dir) {
        while (::flock(dir_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    DirectoryRemovalGuard(const DirectoryRemovalGuard&) = delete;
    DirectoryRemovalGuard& operator=(const DirectoryRemovalGuard&) = delete;
    ~DirectoryRemovalGuard() { ::flock(dir_, LOCK_UN); }

  private:
    int dir_;
};

enum class MatchTime { Yes, No };

// Removes the lock file only while it is still `expected` (device and inode, and the
// modification time when the file is not held open, since inode numbers are reused). True when
// it is gone or no longer that file; false when it stays (a directory of that name, a folder
// that may not be written).
bool remove_if_same_file(int dir, const struct stat& expected, MatchTime match_time) {
    DirectoryRemovalGuard guard(dir);
    const auto current = lock_file_info(dir);
    if (!current) {
        return true;
    }
    const bool same =
        current->st_dev == expected.st_dev && current->st_ino == expected.st_ino &&
        (match_time == MatchTime::No || to_ns(current->st_mtim) == to_ns(expected.st_mtim));
    if (!same) {
        return true;
    }
    return ::unlinkat(dir, LOCK_FILE_NAME, 0) == 0 || errno == ENOENT;
}

}  // namespace

DeviceLock::DeviceLock(std::filesystem::path path, desk::UniqueFd dir, desk::UniqueFd file)
    : path_(std::move(path)), armed_(true), dir_(std::move(dir)), file_(std::move(file)) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      armed_(std::exchange(other.armed_, false)),
      dir_(std::move(other.dir_)),
      file_(std::move(other.file_)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release_device_lock(*this);
        path_ = std::move(other.path_);
        armed_ = std::exchange(other.armed_, false);
        dir_ = std::move(other.dir_);
        file_ = std::move(other.file_);
    }
    return *this;
}

DeviceLock::~DeviceLock() {
    release_device_lock(*this);
}

void DeviceLock::renew() const {
    if (armed_) {
        // The guard's own file, by descriptor: a file that a peer made after a take-over is
        // never touched. A failure leaves the old time, which only shortens the margin.
        ::futimens(file_.get(), nullptr);
    }
}

void release_device_lock(DeviceLock& lock) {
    if (!lock.armed_) {
        return;
    }
    lock.armed_ = false;
    struct stat own {};
    if (::fstat(lock.file_.get(), &own) == 0) {
        // The file is held open, so its inode cannot be reused meanwhile: device and inode
        // identify it, whatever its modification time says after a renewal.
        remove_if_same_file(lock.dir_.get(), own, MatchTime::No);
    }
    lock.file_.reset();
    lock.dir_.reset();
}

bool lock_file_is_stale(std::int64_t now_ns, std::int64_t modified_ns) {
    constexpr std::int64_t kStaleNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(LOCK_STALE_AGE).count();
    return now_ns >= modified_ns && now_ns - modified_ns > kStaleNs;
}

desk::Result<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& dir,
                                                          std::chrono::milliseconds wait) {
    auto opened = desk::open_private_dir(dir, desk::DirCreation::CreateMissing);
    if (!opened) {
        return desk::unexpected(LockFailure::io(std::move(opened).error().message));
    }
    desk::UniqueFd dir_fd = std::move(opened).value();
    const auto path = dir / LOCK_FILE_NAME;
    const auto started = std::chrono::steady_clock::now();

    for (;;) {
        // Create-new relative to the opened directory; O_NOFOLLOW so that a planted link is
        // never written through.
        int fd;
        while ((fd = ::openat(dir_fd.get(), LOCK_FILE_NAME,
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) < 0 &&
               errno == EINTR) {
        }
        if (fd >= 0) {
            desk::UniqueFd file(fd);
            const std::string content = std::to_string(::getpid()) + "\n";
            [[maybe_unused]] const ssize_t ignored =
                ::write(file.get(), content.data(), content.size());
            return DeviceLock(path, std::move(dir_fd), std::move(file));
        }
        if (errno != EEXIST) {
            return desk::unexpected(LockFailure::io(desk::errno_text(errno)));
        }

        // A file left behind by a program that ended is removed, then retried at once. One
        // that cannot be removed is waited for like a held lock, so the wait stays bounded.
        if (const auto existing = lock_file_info(dir_fd.get())) {
            if (lock_file_is_stale(wall_clock_ns(), to_ns(existing->st_mtim)) &&
                remove_if_same_file(dir_fd.get(), *existing, MatchTime::Yes)) {
                continue;
            }
        }

        if (std::chrono::steady_clock::now() - started >= wait) {
            return desk::unexpected(LockFailure::timed_out());
        }
        std::this_thread::sleep_for(LOCK_RETRY_INTERVAL);
    }
}

}  // namespace shared_signin
