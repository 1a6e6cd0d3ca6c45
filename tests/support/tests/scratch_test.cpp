#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "scratch/dir.hpp"
#include "scratch/scoped_env.hpp"
#include "scratch/stand_in_path.hpp"

namespace {

namespace fs = std::filesystem;

// Copies the value, since a later setenv may invalidate getenv's pointer. An unset variable gives
// nullopt, which keeps it apart from an empty one.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Runs `command` through the shell and gives its first output line.
std::string first_line_of(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "(popen failed)";
    }
    // fgets takes at most 511 characters here, so a longer line is cut and then has no newline to
    // strip.
    char buffer[512] = {};
    std::string line = std::fgets(buffer, sizeof buffer, pipe) != nullptr ? buffer : "";
    ::pclose(pipe);
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

TEST(ScratchDir, IsPrivateAndGoesWithEverythingInItEvenLockedFolders) {
    fs::path kept;
    {
        scratch::Dir dir("scratch-test");
        kept = dir.path();
        struct stat info {};
        ASSERT_EQ(::stat(kept.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // rfind with position 0 can match at the start alone, which makes this a prefix test.
        EXPECT_EQ(kept.filename().string().rfind("scratch-test.", 0), 0u) << kept;

        EXPECT_EQ(dir.write("a/b/file", "text"), kept / "a/b/file");
        std::ifstream in(kept / "a/b/file");
        std::string read;
        std::getline(in, read);
        EXPECT_EQ(read, "text");

        // A folder the test locked up, with a locked folder inside.
        dir.write("locked/inner/file", "x");
        // The inner folder goes first: once "locked" has mode 0, an ordinary user can no longer
        // reach anything through it.
        ASSERT_EQ(::chmod((kept / "locked/inner").c_str(), 0), 0);
        ASSERT_EQ(::chmod((kept / "locked").c_str(), 0), 0);
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(ScratchDir, LeavesWhatALinkPointsTo) {
    scratch::Dir other("scratch-test-target");
    const auto target = other.write("keep", "keep");
    {
        scratch::Dir dir("scratch-test");
        fs::create_directory_symlink(other.path(), dir / "link");
        // Mode 0 makes a followed link visible: cleanup that unlocked things through it would
        // change the mode, and cleanup that deleted through it would make the stat below fail.
        ASSERT_EQ(::chmod(target.c_str(), 0), 0);
    }
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0u);
}

TEST(ScratchDir, NamesTheFolderThatCouldNotBeMade) {
    const auto saved = env("TMPDIR");
    ::setenv("TMPDIR", "/nonexistent/scratch-base", 1);
    try {
        // No name is given, so the folder that fails is expected to begin with "test.".
        scratch::Dir dir;
        ADD_FAILURE() << "made " << dir.path();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/scratch-base/test."),
                  std::string::npos)
            << error.what();
    }
    if (saved) {
        ::setenv("TMPDIR", saved->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

TEST(ScopedEnv, PutsBackTheValueOrItsAbsenceEvenAfterChangesInBetween) {
    ::setenv("SCRATCH_TEST_SET", "before", 1);
    ::unsetenv("SCRATCH_TEST_UNSET");
    {
        // nullopt removes the variable for the scope instead of emptying it.
        scratch::ScopedEnv set("SCRATCH_TEST_SET", std::nullopt);
        scratch::ScopedEnv unset("SCRATCH_TEST_UNSET", "now");
        EXPECT_EQ(env("SCRATCH_TEST_SET"), std::nullopt);
        EXPECT_EQ(env("SCRATCH_TEST_UNSET"), "now");
        // saved() is the value from before construction, and that is what returns at the end of
        // the block, whatever was set in between.
        EXPECT_EQ(set.saved(), "before");
        ::setenv("SCRATCH_TEST_SET", "in between", 1);
    }
    EXPECT_EQ(env("SCRATCH_TEST_SET"), "before");
    EXPECT_EQ(env("SCRATCH_TEST_UNSET"), std::nullopt);
    ::unsetenv("SCRATCH_TEST_SET");
}

TEST(StandInPath, ComesFirstOnPathAndPutsTheOldPathBack) {
    const auto before = env("PATH");
    fs::path folder;
    {
        scratch::StandInPath stand_ins;
        folder = stand_ins.dir();
        stand_ins.add("uname", "echo stand-in uname \"$@\"");
        EXPECT_EQ(env("PATH"), folder.string() + ":" + before.value_or("/usr/bin:/bin"));
        EXPECT_EQ(first_line_of("uname -a"), "stand-in uname -a");
        EXPECT_EQ(first_line_of("ls /"), first_line_of("/bin/ls /"));
    }
    EXPECT_EQ(env("PATH"), before);
    EXPECT_FALSE(fs::exists(folder));
}

TEST(StandInPath, OnlyStandInsFindsNothingElse) {
    scratch::StandInPath stand_ins(scratch::Search::only_stand_ins);
    stand_ins.add("tool", "exit 7");
    EXPECT_EQ(env("PATH"), stand_ins.dir().string());
    // system() starts its shell by absolute path, so it works with this PATH. It returns a wait
    // status, from which WEXITSTATUS takes the 7.
    EXPECT_EQ(WEXITSTATUS(std::system("tool")), 7);
    // 127 is the shell's exit code for a command it cannot find.
    EXPECT_EQ(WEXITSTATUS(std::system("uname >/dev/null 2>&1")), 127);
}

TEST(StandInPath, ForChildrenLeavesThisProcessAlone) {
    const auto before = env("PATH");
    scratch::StandInPath stand_ins(scratch::Search::then_system, scratch::Apply::children);
    EXPECT_EQ(env("PATH"), before);
    // The value for children ends in the fixed system folders, not in this process's own PATH.
    EXPECT_EQ(stand_ins.path_value(), stand_ins.dir().string() + ":/usr/bin:/bin");
}

TEST(StandInPath, AnUnsetPathStaysUnset) {
    const auto before = env("PATH");
    ::unsetenv("PATH");
    {
        scratch::StandInPath stand_ins;
        EXPECT_EQ(stand_ins.path_value(), stand_ins.dir().string() + ":/usr/bin:/bin");
    }
    // PATH must be absent again, not left empty or set to the fallback folders.
    EXPECT_EQ(env("PATH"), std::nullopt);
    // Later tests in this process need the real PATH.
    if (before) {
        ::setenv("PATH", before->c_str(), 1);
    }
}

}  // namespace
