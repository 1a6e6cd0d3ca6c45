#include "private_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace shared_signin::detail {

std::string errno_text(int error_number) {
    return std::generic_category().message(error_number);
}

desk::Result<void> ensure_private_dir(const std::filesystem::path& dir, CreateMode mode) {
    if (mode == CreateMode::CreateMissing) {
        if (dir.has_parent_path()) {
            std::error_code error;
            std::filesystem::create_directories(dir.parent_path(), error);
            if (error) {
                return desk::fail(error.message());
            }
        }
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            return desk::fail(errno_text(errno));
        }
    }
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) {
        return desk::fail(errno_text(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return desk::fail(errno_text(ENOTDIR));
    }
    if (info.st_uid != ::geteuid()) {
        return desk::fail("sign-in directory is owned by another user");
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return desk::fail("sign-in directory is writable by other users");
    }
    return {};
}

}  // namespace shared_signin::detail
