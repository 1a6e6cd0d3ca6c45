/*
 * Creates the directory when asked, opens it, then judges the open descriptor. A directory made a
 * moment ago and one that was already there go through the same checks, so the answer does not
 * depend on who created it first. Once the open has succeeded, the UniqueFd closes the descriptor
 * on each early return.
 */
#include "desk/core/private_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "desk/core/errno_text.hpp"

namespace desk {
namespace {

Unexpected<PrivateDirError> failure(PrivateDirError::Kind kind, std::string message) {
    return unexpected(PrivateDirError{kind, std::move(message)});
}

Unexpected<PrivateDirError> system_failure(int error_number) {
    return failure(PrivateDirError::Kind::Failed, errno_text(error_number));
}

}  // namespace

Result<UniqueFd, PrivateDirError> open_private_dir(const std::filesystem::path& dir,
                                                   DirCreation creation) {
    // An empty path stands for the current directory; open would answer ENOENT for an empty
    // string.
    const std::filesystem::path target = dir.empty() ? std::filesystem::path(".") : dir;
    if (creation == DirCreation::CreateMissing) {
        if (target.has_parent_path()) {
            std::error_code error;
            // Missing parents get the default mode under the umask; only the last directory is
            // made with 0700.
            std::filesystem::create_directories(target.parent_path(), error);
            if (error) {
                return failure(PrivateDirError::Kind::Failed, error.message());
            }
        }
        // EEXIST is no failure: whatever holds the name is examined after the open.
        if (::mkdir(target.c_str(), 0700) != 0 && errno != EEXIST) {
            return system_failure(errno);
        }
    }

    int raw;
    while ((raw = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0 &&
           errno == EINTR) {
    }
    if (raw < 0) {
        // Saved because the lstat below may overwrite errno.
        const int error_number = errno;
        if (error_number == ENOENT && creation == DirCreation::MustExist) {
            return failure(PrivateDirError::Kind::NotFound, errno_text(error_number));
        }
        struct stat link {};
        // With O_DIRECTORY, Linux can report a link as ENOTDIR instead of ELOOP, so lstat settles
        // it. It only picks the error kind.
        if (error_number == ELOOP ||
            (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode))) {
            return failure(PrivateDirError::Kind::Refused,
                           target.string() + " is a symbolic link, not a private directory");
        }
        return system_failure(error_number);
    }
    UniqueFd fd(raw);

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return system_failure(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return system_failure(ENOTDIR);
    }
    if (info.st_uid != ::geteuid()) {
        return failure(PrivateDirError::Kind::Refused,
                       target.string() + " belongs to another user");
    }
    // 0755 has neither bit and stays as it is; 0775 becomes 0700.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // A sticky directory (/tmp itself, named by mistake) is shared on purpose: never ours
        // to close.
        if ((info.st_mode & S_ISVTX) != 0) {
            return failure(PrivateDirError::Kind::Refused,
                           target.string() + " is a shared directory");
        }
        if (::fchmod(fd.get(), 0700) != 0) {
            return system_failure(errno);
        }
    }
    return fd;
}

}  // namespace desk
