#pragma once

// "device.lock": while the file exists, the process that created it may change the shared record.

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "desk/core/result.hpp"
#include "desk/core/unique_fd.hpp"
#include "shared_signin/errors.hpp"

namespace shared_signin {

inline constexpr std::chrono::milliseconds LOCK_TIMEOUT{3000};
inline constexpr std::chrono::seconds LOCK_STALE_AGE{20};
inline constexpr std::chrono::milliseconds LOCK_RETRY_INTERVAL{40};
inline constexpr char LOCK_FILE_NAME[] = "device.lock";

// The guard of a lock that this process holds; its end releases the lock. It keeps the sign-in
// directory and its own lock file open, so that renewing and removing never look the path up
// again and never touch a lock file that another program created after this one.
class DeviceLock {
  public:
    DeviceLock(std::filesystem::path path, desk::UniqueFd dir, desk::UniqueFd file);
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    ~DeviceLock();

    const std::filesystem::path& path() const { return path_; }
    bool armed() const { return armed_; }

    // Sets the lock file's modification time to now, so that a sequence that outlasts
    // LOCK_STALE_AGE keeps its lock: called before each portal exchange made under it.
    void renew() const;

  private:
    friend void release_device_lock(DeviceLock& lock);

    std::filesystem::path path_;
    bool armed_ = false;
    desk::UniqueFd dir_;
    desk::UniqueFd file_;
};

// Waits at most about `wait` (the first attempt is always made). A lock file last modified more
// than LOCK_STALE_AGE ago is taken to be left behind and removed.
desk::Result<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& dir,
                                                          std::chrono::milliseconds wait);

// Removes this guard's lock file once; later calls do nothing.
void release_device_lock(DeviceLock& lock);

// The age test, on nanoseconds since the epoch: stale when `now` is not earlier than `modified`
// and the difference is strictly more than LOCK_STALE_AGE.
bool lock_file_is_stale(std::int64_t now_ns, std::int64_t modified_ns);

}  // namespace shared_signin
