/*
 * Plants real entries under a fresh temporary root, calls open_private_dir on them and checks the
 * result, the error kind and the modes left on disk. A table drives one parameterized test: each
 * case plants something called dir, which is then opened under both creation modes, with a new
 * root for each. The tests after it cover paths where nothing exists yet or nothing can be made.
 * The checks read the file system back instead of relying on the returned value alone.
 */
#include "desk/core/private_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace desk {
namespace {

namespace fs = std::filesystem;

// Owns one temporary directory and removes it with its contents at scope end. The path stays empty
// when mkdtemp fails, which the table test rules out before it plants anything.
class TempRoot {
  public:
    TempRoot() {
        std::string pattern = (fs::temp_directory_path() / "desk-private-dir-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so it needs the string's own writable
        // buffer; the pattern holds the real name only after success.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempRoot() {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing; an exception leaving
        // a destructor would end the test program.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Uses lstat, so a link gives its own mode and not its target's. The mask keeps the set-id and
// sticky bits along with the permissions. A failed lstat gives 0, which matches none of the
// expected modes.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void make_dir(const fs::path& path, mode_t mode) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // mkdir's mode is cut down by the umask, so chmod sets the exact one: under umask 022, asking
    // mkdir for 0777 would leave 0755.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

enum class Expect { Opened, Refused, Failed };

struct Case {
    const char* name;
    // Prepares `root / "dir"`; false skips the case (the system does not allow the set-up).
    std::function<bool(const fs::path& root)> plant;
    Expect expect;
    mode_t mode_after;  // of the directory itself, for the opened cases
};

const Case kCases[] = {
    {"OursPrivate",
     [](const fs::path& root) {
         make_dir(root / "dir", 0700);
         return true;
     },
     Expect::Opened, 0700},
    {"OursGroupWritable",
     [](const fs::path& root) {
         make_dir(root / "dir", 0775);
         return true;
     },
     Expect::Opened, 0700},
    {"OursWorldWritable",
     [](const fs::path& root) {
         make_dir(root / "dir", 0777);
         return true;
     },
     Expect::Opened, 0700},
    {"LinkToOurs",
     [](const fs::path& root) {
         make_dir(root / "real", 0700);
         fs::create_directory_symlink(root / "real", root / "dir");
         return true;
     },
     Expect::Refused, 0},
    {"AnotherUsers",
     [](const fs::path& root) {
         make_dir(root / "dir", 0700);
         // Giving a directory away normally needs privilege, so for an ordinary user this returns
         // false and the case is skipped. The group argument of -1 leaves the group as it is.
         return ::chown((root / "dir").c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) == 0;
     },
     Expect::Refused, 0},
    {"SharedSticky",
     [](const fs::path& root) {
         // Differs from the 0777 case above only by the sticky bit, yet that one is opened and
         // tightened while this one is refused.
         make_dir(root / "dir", 01777);
         return true;
     },
     Expect::Refused, 0},
    {"AFile",
     [](const fs::path& root) {
         std::ofstream(root / "dir") << "x";
         return true;
     },
     Expect::Failed, 0},
};

class PrivateDir : public testing::TestWithParam<Case> {};

TEST_P(PrivateDir, OpensOnlyADirectoryOfOurs) {
    const Case& c = GetParam();
    // The entry exists in every case, so both modes must agree. The root is made anew because a
    // successful open can change the mode: after the first pass a 0775 directory is already 0700.
    for (const DirCreation creation : {DirCreation::MustExist, DirCreation::CreateMissing}) {
        TempRoot root;
        ASSERT_FALSE(root.path().empty());
        if (!c.plant(root.path())) {
            GTEST_SKIP() << "this system does not allow the set-up";
        }
        const fs::path dir = root.path() / "dir";
        auto opened = open_private_dir(dir, creation);
        switch (c.expect) {
            case Expect::Opened: {
                ASSERT_TRUE(opened) << opened.error().message;
                EXPECT_EQ(mode_of(dir), c.mode_after);
                // Equal inode numbers show that the descriptor refers to the directory now at the
                // path.
                struct stat by_fd {
                }, by_path{};
                ASSERT_EQ(::fstat(opened->get(), &by_fd), 0);
                ASSERT_EQ(::stat(dir.c_str(), &by_path), 0);
                EXPECT_EQ(by_fd.st_ino, by_path.st_ino);
                break;
            }
            case Expect::Refused:
                ASSERT_FALSE(opened);
                EXPECT_EQ(opened.error().kind, PrivateDirError::Kind::Refused);
                EXPECT_FALSE(opened.error().message.empty());
                break;
            case Expect::Failed:
                ASSERT_FALSE(opened);
                EXPECT_EQ(opened.error().kind, PrivateDirError::Kind::Failed);
                EXPECT_FALSE(opened.error().message.empty());
                break;
        }
        // A refusal must leave the mode as planted. symlink_status does not follow links, so the
        // link case is left out here and its target is checked below.
        if (c.expect == Expect::Refused && fs::is_directory(fs::symlink_status(dir))) {
            EXPECT_EQ(mode_of(dir), std::string_view(c.name) == "SharedSticky" ? 01777u : 0700u);
        }
        // A refused link never changes what it points at.
        if (fs::exists(root.path() / "real")) {
            EXPECT_EQ(mode_of(root.path() / "real"), 0700u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PrivateDir, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(PrivateDirCreation, MakesTheMissingDirectoryAndItsParentsPrivate) {
    TempRoot root;
    const fs::path dir = root.path() / "a" / "b";
    // A umask of 002 lets group write through, so a directory made with 0777 would end as 0775 and
    // fail the check. The mask belongs to the whole process, so it is put back before an assertion
    // can return early.
    const mode_t old_mask = ::umask(002);
    auto opened = open_private_dir(dir, DirCreation::CreateMissing);
    ::umask(old_mask);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(mode_of(dir), 0700u);
}

TEST(PrivateDirCreation, MissingWithoutCreationIsNotFound) {
    TempRoot root;
    auto opened = open_private_dir(root.path() / "missing", DirCreation::MustExist);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, PrivateDirError::Kind::NotFound);
    // Looking for a directory under MustExist must not create it as a side effect.
    EXPECT_FALSE(fs::exists(root.path() / "missing"));
}

TEST(PrivateDirCreation, UnderAFileFailsWithTheSystemsText) {
    TempRoot root;
    std::ofstream(root.path() / "file") << "x";
    // A regular file stands where a parent directory is needed, so creation cannot succeed, and
    // the kind is Failed, not NotFound.
    auto opened = open_private_dir(root.path() / "file" / "sub", DirCreation::CreateMissing);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, PrivateDirError::Kind::Failed);
    EXPECT_FALSE(opened.error().message.empty());
}

}  // namespace
}  // namespace desk
