/*
 * Checks the path functions on literal strings, so none of the files or folders named here has to
 * exist. Two parameterised tables cover normalize and dirname, and plain tests cover the other
 * rules and the look-up of base directories. The last fixture hands directory_path a made-up set
 * of platform folders, some of them empty, to reach its failures as well as its results.
 */
#include "desk/commands/path_rules.hpp"

#include <gtest/gtest.h>

namespace desk::commands::paths {
namespace {

// Shared by both tables; the input is printed when a case fails.
struct Case {
    std::string input;
    std::string expected;
};

class NormalizeTest : public testing::TestWithParam<Case> {};

TEST_P(NormalizeTest, ResolvesDotsAndSeparatorsLexically) {
    EXPECT_EQ(normalize(GetParam().input), GetParam().expected) << GetParam().input;
}

// In "a/../../b" the first ".." cancels "a" and the second has nothing left to cancel, so it
// stays: "../b". Below the root it is dropped instead. When everything cancels, a relative path
// becomes ".", not an empty string.
INSTANTIATE_TEST_SUITE_P(Cases, NormalizeTest,
                         testing::Values(Case{"", "."}, Case{"/", "/"}, Case{"//a//b", "/a/b"},
                                         Case{"a/./b/../c", "a/c"}, Case{"a/..", "."},
                                         Case{"../../a", "../../a"}, Case{"a/../../b", "../b"},
                                         Case{"/../..", "/"}, Case{"/a/b/../../..", "/"},
                                         Case{"a/b/", "a/b/"}, Case{"./", "./"},
                                         Case{"/a/./", "/a/"}, Case{"a/b/../", "a/"}));

class DirnameTest : public testing::TestWithParam<Case> {};

TEST_P(DirnameTest, DropsTheLastComponent) {
    EXPECT_EQ(dirname(GetParam().input), GetParam().expected) << GetParam().input;
}

// Separators around the last component go with it, so "/a/b/" gives "/a" and "a//b" gives "a", but
// the root itself is kept.
INSTANTIATE_TEST_SUITE_P(Cases, DirnameTest,
                         testing::Values(Case{"/a/b", "/a"}, Case{"/a/b/", "/a"}, Case{"a", "."},
                                         Case{"", "."}, Case{"/", "/"}, Case{"/a", "/"},
                                         Case{"a//b", "a"}, Case{"//a", "/"},
                                         Case{"a/b/c.txt", "a/b"}));

TEST(PathRulesTest, BasenameIgnoresTrailingSeparatorsAndRemovesOnlyAProperSuffix) {
    EXPECT_EQ(basename("/a/b.txt"), "b.txt");
    EXPECT_EQ(basename("/a/b/"), "b");
    // The root has no last component, although dirname gives "/" for it.
    EXPECT_EQ(basename("/"), "");
    EXPECT_EQ(basename("b"), "b");
    EXPECT_EQ(basename("/a/b.txt", ".txt"), "b");
    // A suffix equal to the whole name is left on, so the result does not become empty.
    EXPECT_EQ(basename("/a/b.txt", "b.txt"), "b.txt");
    EXPECT_EQ(basename("/a/b.txt", ".md"), "b.txt");
}

TEST(PathRulesTest, ExtnameTakesTheLastDotButNotALeadingOne) {
    EXPECT_EQ(extname("a/b.tar.gz"), ".gz");
    EXPECT_EQ(extname("a/.bashrc"), "");
    EXPECT_EQ(extname("a/b"), "");
    // A closing dot counts as an extension of its own.
    EXPECT_EQ(extname("a/b."), ".");
    // The dot belongs to a folder, not to the last component.
    EXPECT_EQ(extname("a.d/b"), "");
    // ".." has no extension, even though its last dot is not its first character.
    EXPECT_EQ(extname(".."), "");
    EXPECT_EQ(extname("/x/c.png/"), ".png");
}

TEST(PathRulesTest, AbsolutenessIsALeadingSeparator) {
    EXPECT_TRUE(is_absolute("/"));
    EXPECT_TRUE(is_absolute("/a"));
    EXPECT_FALSE(is_absolute(""));
    EXPECT_FALSE(is_absolute("a/b"));
    EXPECT_FALSE(is_absolute("./a"));
}

TEST(PathRulesTest, JoinSkipsEmptyPartsAndNormalises) {
    // The parts form "/a/b/../c", where ".." takes "b" away.
    EXPECT_EQ(join({"/a", "b", "../c"}), "/a/c");
    EXPECT_EQ(join({"a", "", "b/"}), "a/b/");
    EXPECT_EQ(join({}), ".");
    EXPECT_EQ(join({"", ""}), ".");
    // An absolute later part does not restart the path.
    EXPECT_EQ(join({"/a", "/b"}), "/a/b");
}

TEST(PathRulesTest, ResolveStopsAtTheRightmostAbsolutePartAndUsesTheWorkingDirectory) {
    // Going from the right, "c" is relative and "/b" absolute, so "/a" is not looked at.
    EXPECT_EQ(resolve({"/a", "/b", "c"}, "/cwd"), "/b/c");
    // With no absolute part the working directory goes in front. The trailing separator is
    // dropped, which join would keep.
    EXPECT_EQ(resolve({"a", "b/"}, "/cwd"), "/cwd/a/b");
    EXPECT_EQ(resolve({}, "/cwd"), "/cwd");
    // Two of the three ".." use up "/cwd/x"; the third stays at the root.
    EXPECT_EQ(resolve({"../../.."}, "/cwd/x"), "/");
    EXPECT_EQ(resolve({"/a", "", "b"}, "/cwd"), "/a/b");
}

TEST(PathRulesTest, DirectoriesByNameAndNumber) {
    EXPECT_EQ(directory_by_name("music"), BaseDirectory::Audio);
    EXPECT_EQ(directory_by_name("audio"), BaseDirectory::Audio);
    EXPECT_EQ(directory_by_name("downloads"), BaseDirectory::Download);
    EXPECT_EQ(directory_by_name("appData"), BaseDirectory::AppData);
    EXPECT_EQ(directory_by_name("app_log"), BaseDirectory::AppLog);
    EXPECT_FALSE(directory_by_name("Music"));
    EXPECT_FALSE(directory_by_name(""));
    EXPECT_EQ(directory_by_number(1), BaseDirectory::Audio);
    EXPECT_EQ(directory_by_number(kLastBaseDirectory), BaseDirectory::Template);
    // The numbers run from 1 to 23, so 0 and 24 lie just outside. 1e300 does not fit an int, and
    // converting it would be undefined, so the range has to be tested before the cast.
    for (double bad : {0.0, -1.0, 2.5, double(kLastBaseDirectory + 1), 1e300}) {
        EXPECT_FALSE(directory_by_number(bad)) << bad;
    }
    // Every number has a canonical name that maps back to it.
    for (int n = 1; n <= kLastBaseDirectory; ++n) {
        // The loop ends at kLastBaseDirectory, so an enumerator added before Template is covered
        // at once; one added after it needs that constant changed.
        auto directory = *directory_by_number(n);
        EXPECT_EQ(directory_by_name(directory_name(directory)), directory) << n;
    }
}

class DirectoryPathTest : public testing::Test {
  protected:
    // Designated initialisers have to follow the order of the fields in PlatformDirectories. An
    // empty string stands for a folder the platform lacks.
    PlatformDirectories platform{.home = "/home/u",
                                 .data = "/home/u/.local/share",
                                 .config = "/home/u/.config",
                                 .cache = "/home/u/.cache",
                                 .runtime = "",
                                 .temp = "/tmp",
                                 .executable_dir = "/opt/app",
                                 .desktop = "/home/u/Desktop",
                                 .documents = "",
                                 .downloads = "/home/u/Downloads/",
                                 .music = "",
                                 .pictures = "",
                                 .public_share = "",
                                 .templates = "",
                                 .videos = ""};
};

TEST_F(DirectoryPathTest, ApplicationFoldersLieUnderTheIdentifier) {
    EXPECT_EQ(*directory_path(BaseDirectory::AppData, platform, "ir.talvo.x"),
              "/home/u/.local/share/ir.talvo.x");
    EXPECT_EQ(*directory_path(BaseDirectory::AppConfig, platform, "ir.talvo.x"),
              "/home/u/.config/ir.talvo.x");
    EXPECT_EQ(*directory_path(BaseDirectory::AppCache, platform, "ir.talvo.x"),
              "/home/u/.cache/ir.talvo.x");
    EXPECT_EQ(*directory_path(BaseDirectory::AppLog, platform, "ir.talvo.x"),
              "/home/u/.local/share/ir.talvo.x/logs");
    // A platform folder comes back as given, without the identifier and with its trailing
    // separator.
    EXPECT_EQ(*directory_path(BaseDirectory::Download, platform, "ir.talvo.x"),
              "/home/u/Downloads/");
    // An empty identifier does no harm here, since no application folder is asked for.
    EXPECT_EQ(*directory_path(BaseDirectory::Temp, platform, ""), "/tmp");
}

TEST_F(DirectoryPathTest, MissingFoldersAndUnsafeIdentifiersFail) {
    auto runtime = directory_path(BaseDirectory::Runtime, platform, "x");
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.error().message, "the runtime directory is not available on this system");
    EXPECT_FALSE(directory_path(BaseDirectory::Audio, platform, "x"));
    // The identifier has to be one real folder name: "" and "." would give the data folder itself,
    // ".." its parent, and "a/b" a folder further down.
    for (const char* identifier : {"", "..", "a/b", "."}) {
        EXPECT_FALSE(directory_path(BaseDirectory::AppData, platform, identifier)) << identifier;
    }
    // A platform folder that is not absolute is refused like a missing one. GoogleTest builds a
    // new fixture for each test, so the change stays here.
    platform.home = "relative";
    EXPECT_FALSE(directory_path(BaseDirectory::Home, platform, "x"));
}

}  // namespace
}  // namespace desk::commands::paths
