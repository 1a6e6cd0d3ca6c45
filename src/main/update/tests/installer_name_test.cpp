#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "main/update/installer_name.hpp"

namespace talvo {
namespace {

struct NameCase {
    const char* name;
    std::string filename;
    std::string expected;  // empty: "bad installer name"
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class SanitizeInstallerName : public testing::TestWithParam<NameCase> {};

TEST_P(SanitizeInstallerName, KeepsOnlyTheSafeLastPart) {
    const auto& c = GetParam();
    auto name = sanitize_installer_name(c.filename);
    if (c.expected.empty()) {
        ASSERT_FALSE(name) << *name;
        EXPECT_EQ(name.error().message, "bad installer name");
    } else {
        ASSERT_TRUE(name) << name.error().message;
        EXPECT_EQ(*name, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SanitizeInstallerName,
    testing::Values(
        NameCase{"plain", "Skyfold-1.2.3.AppImage", "Skyfold-1.2.3.AppImage"},
        NameCase{"parent_path_and_blank", "../x/Setup Tool.AppImage", "SetupTool.AppImage"},
        NameCase{"full_windows_path", "C:\\Users\\me\\Downloads\\Skyfold Setup.EXE",
                 "SkyfoldSetup.EXE"},
        NameCase{"mixed_separators", "a/b\\c/d.deb", "d.deb"},
        NameCase{"colons_and_non_ascii", "se:tup_\xd8\xaa\xd8\xa7.msi", "setup_.msi"},
        NameCase{"leading_and_trailing_dots", "..hidden.deb..", "hidden.deb"},
        NameCase{"lone_suffix_loses_its_dot", ".exe", "exe"}, NameCase{"dots_only", "....", ""},
        NameCase{"dot_dot", "..", ""}, NameCase{"trailing_slash", "downloads/", ""},
        NameCase{"trailing_backslash", "C:\\downloads\\", ""},
        NameCase{"nothing_left", "\xd8\xaa\xd8\xa7 !", ""}, NameCase{"empty", "", ""},
        NameCase{"exactly_128", std::string(124, 'a') + ".exe", std::string(124, 'a') + ".exe"},
        NameCase{"129_is_too_long", std::string(125, 'a') + ".exe", ""},
        NameCase{"dropped_characters_do_not_count",
                 std::string(124, 'a') + std::string(20, ' ') + ".exe",
                 std::string(124, 'a') + ".exe"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstallerSuffix, IsComparedInLowerCaseAtTheEnd) {
    EXPECT_TRUE(has_installer_suffix("Setup.EXE"));
    EXPECT_TRUE(has_installer_suffix("a.Msi"));
    EXPECT_TRUE(has_installer_suffix("Skyfold.AppImage"));
    EXPECT_TRUE(has_installer_suffix("skyfold_1.0_amd64.deb"));
    EXPECT_FALSE(has_installer_suffix("exe"));
    EXPECT_FALSE(has_installer_suffix("setup.exe.zip"));
    EXPECT_FALSE(has_installer_suffix("setup.sh"));
    EXPECT_FALSE(has_installer_suffix("appimage"));
}

}  // namespace
}  // namespace talvo
