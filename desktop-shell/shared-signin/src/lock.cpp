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

#include "private_dir.hpp"

namespace shared_signin {

namespace {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};

    bool same_file_as(const FileIdentity& other) const {
        return device == other.device && inode == other.inode &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino, info.st_mtim};
}

std::int64_t to_ns(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::int64_t wall_clock_ns() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return to_ns(now);
}

// Removal of a lock file takes an advisory lock on the sign-in directory, so that two programs
// that judged the same stale file (or a holder and a taker-over) cannot remove each other's
// fresh lock: under it the file is looked at once more and removed only when it is still the
// very file that was judged.
class DirectoryRemovalGuard {
  public:
    explicit DirectoryRemovalGuard(const std::filesystem::path& dir)
        : fd_(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    DirectoryRemovalGuard(const DirectoryRemovalGuard&) = delete;
    DirectoryRemovalGuard& operator=(const DirectoryRemovalGuard&) = delete;
    ~DirectoryRemovalGuard() {
        if (fd_ >= 0) {
            ::close(fd_);  // also drops the flock
        }
    }

  private:
    int fd_;
};

// Removes `path` only while it is still the file described by `expected` (device, inode and
// modification time, since inode numbers are reused). Failures are ignored.
void remove_if_same_file(const std::filesystem::path& path, const FileIdentity& expected) {
    DirectoryRemovalGuard guard(path.parent_path());
    const auto current = identity_of(path);
    if (current && current->same_file_as(expected)) {
        ::unlink(path.c_str());
    }
}

}  // namespace

DeviceLock::DeviceLock(std::filesystem::path path, std::uint64_t device, std::uint64_t inode,
                       std::int64_t modified_ns)
    : path_(std::move(path)),
      armed_(true),
      device_(device),
      inode_(inode),
      modified_ns_(modified_ns) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      armed_(std::exchange(other.armed_, false)),
      device_(other.device_),
      inode_(other.inode_),
      modified_ns_(other.modified_ns_) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release_device_lock(*this);
        path_ = std::move(other.path_);
        armed_ = std::exchange(other.armed_, false);
        device_ = other.device_;
        inode_ = other.inode_;
        modified_ns_ = other.modified_ns_;
    }
    return *this;
}

DeviceLock::~DeviceLock() {
    release_device_lock(*this);
}

void release_device_lock(DeviceLock& lock) {
    if (!lock.armed_) {
        return;
    }
    lock.armed_ = false;
    FileIdentity own{};
    own.device = static_cast<dev_t>(lock.device_);
    own.inode = static_cast<ino_t>(lock.inode_);
    own.modified.tv_sec = static_cast<time_t>(lock.modified_ns_ / 1'000'000'000);
    own.modified.tv_nsec = static_cast<long>(lock.modified_ns_ % 1'000'000'000);
    remove_if_same_file(lock.path_, own);
}

bool lock_file_is_stale(std::int64_t now_ns, std::int64_t modified_ns) {
    constexpr std::int64_t kStaleNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(LOCK_STALE_AGE).count();
    return now_ns >= modified_ns && now_ns - modified_ns > kStaleNs;
}

desk::Result<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& dir,
                                                          std::chrono::milliseconds wait) {
    // 1. The directory, private to this user.
    if (auto made = detail::ensure_private_dir(dir, detail::CreateMode::CreateMissing); !made) {
        return desk::unexpected(LockFailure::io(made.error().message));
    }
    // 2. The lock path and the start of the wait.
    const auto path = dir / LOCK_FILE_NAME;
    const auto started = std::chrono::steady_clock::now();

    for (;;) {
        // 3. Create-new; O_NOFOLLOW so that a planted link is never written through.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::string content = std::to_string(::getpid()) + "\n";
            [[maybe_unused]] const ssize_t ignored = ::write(fd, content.data(), content.size());
            // Taken after the write: the file's identity includes its last change.
            struct stat info {};
            ::fstat(fd, &info);
            ::close(fd);
            return DeviceLock(path, static_cast<std::uint64_t>(info.st_dev),
                              static_cast<std::uint64_t>(info.st_ino), to_ns(info.st_mtim));
        }
        if (errno != EEXIST) {
            return desk::unexpected(LockFailure::io(detail::errno_text(errno)));
        }

        // 4. A file left behind by a program that ended is removed, then retried at once.
        if (const auto existing = identity_of(path)) {
            if (lock_file_is_stale(wall_clock_ns(), to_ns(existing->modified))) {
                remove_if_same_file(path, *existing);
                continue;
            }
        }

        // 5. The time test, then the pause.
        if (std::chrono::steady_clock::now() - started >= wait) {
            return desk::unexpected(LockFailure::timed_out());
        }
        std::this_thread::sleep_for(LOCK_RETRY_INTERVAL);
    }
}

}  // namespace shared_signin
