#pragma once

// The sign-in directory may lie in the shared temporary directory, where anyone can plant a
// folder first. These helpers make it, or accept it, only as a private folder of this user.

#include <filesystem>
#include <string>

#include "desk/core/result.hpp"

namespace shared_signin::detail {

enum class CreateMode { CreateMissing, MustExist };

// Creates `dir` (mode 0700) and its missing parents when asked, then checks that it is a
// directory owned by the effective user and not writable by group or others. The error is the
// system's text (or ours for a refused directory); a missing directory with MustExist is an
// error too.
desk::Result<void> ensure_private_dir(const std::filesystem::path& dir, CreateMode mode);

std::string errno_text(int error_number);

}  // namespace shared_signin::detail
