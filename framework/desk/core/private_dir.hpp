#pragma once

// A directory private to this user, for files other programs of the same user meet in (a lock,
// a marker) or that are run from (a downloaded installer). It may lie in the shared temporary
// directory, where anyone can plant a name first, so it is opened once, without following a
// link, and every file in it is then made relative to the returned descriptor: no later lookup
// of the path can be redirected.

#include <filesystem>
#include <string>

#include "desk/core/result.hpp"
#include "desk/core/unique_fd.hpp"

namespace desk {

enum class DirCreation { CreateMissing, MustExist };

struct PrivateDirError {
    enum class Kind {
        NotFound,  // MustExist and there is no such directory
        Refused,   // a symbolic link, a directory of another user, or a sticky shared one
        Failed,    // the system refused: not a directory, no permission, ...
    };
    Kind kind;
    std::string message;
};

// Creates `dir` (mode 0700) and its missing parents when asked, then opens it with
// O_DIRECTORY|O_NOFOLLOW and checks the open directory itself: it must belong to the effective
// user. One that group or others may write to is ours all the same (made under a loose umask
// by another program of the family) and is tightened to 0700, unless it is sticky (a directory
// shared on purpose, like /tmp), which is refused.
Result<UniqueFd, PrivateDirError> open_private_dir(const std::filesystem::path& dir,
                                                   DirCreation creation);

}  // namespace desk
