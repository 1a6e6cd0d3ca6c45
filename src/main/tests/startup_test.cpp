#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "main/boot_language.hpp"
#include "main/panel.hpp"
#include "main/platform/ui_language.hpp"
#include "main/setup.hpp"
#include "main/startup.hpp"

namespace talvo {
namespace {

using Args = std::vector<std::string>;

TEST(SigninModeTest, StatusWinsAndOnlyWholeArgumentsCount) {
    struct Case {
        Args args;
        SigninMode mode;
    };
    const std::vector<Case> cases = {
        {{"prog"}, SigninMode::None},
        {{"prog", "--talvo-signout"}, SigninMode::Signout},
        {{"prog", "--talvo-signin-state"}, SigninMode::State},
        {{"prog", "--talvo-signout", "--talvo-signin-state"}, SigninMode::State},
        {{"prog", "x", "--talvo-signin-state", "--talvo-signout"}, SigninMode::State},
        {{"--talvo-signout"}, SigninMode::Signout},  // the program path is looked at too
        {{"prog", "--talvo-signout=1"}, SigninMode::None},
        {{"prog", "--TALVO-SIGNOUT"}, SigninMode::None},
        {{"prog", "--talvo-signin-state "}, SigninMode::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signin_mode(c.args), c.mode) << testing::PrintToString(c.args);
    }
}

TEST(StartAddressTest, OnlyHttpsOnThePanelHostReplacesThePanelAddress) {
    const std::string host = build::kPortalHost;
    struct Case {
        Args args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"prog"}, PANEL_ADDRESS},
        {{"prog", "https://" + host + "/app/other?x=1"}, "https://" + host + "/app/other?x=1"},
        {{"prog", "HTTPS://" + host + "/app/skyfold"}, "HTTPS://" + host + "/app/skyfold"},
        {{"prog", "https://user:pw@" + host + ":8443/x"}, "https://user:pw@" + host + ":8443/x"},
        {{"prog", "https://" + host + "./x"}, PANEL_ADDRESS},  // another host after parsing
        {{"prog", "http://" + host + "/app/skyfold"}, PANEL_ADDRESS},
        {{"prog", "https://other.test/app/skyfold"}, PANEL_ADDRESS},
        {{"prog", "/app/skyfold"}, PANEL_ADDRESS},
        {{"prog", "--verbose"}, PANEL_ADDRESS},
        {{"prog", "word", "https://" + host + "/app/x"}, PANEL_ADDRESS},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settle_start_address(c.args), c.expected) << testing::PrintToString(c.args);
    }
}

TEST(WindowTitleTest, PersianLocaleGivesThePersianTitle) {
    struct Case {
        const char* locale;
        std::uint16_t language_id;
    };
    for (const auto& c : std::vector<Case>{{"fa_IR.UTF-8", 0x0429},
                                           {"fa", 0x0429},
                                           {"en_US.UTF-8", 0x0409},
                                           {"ar_EG", 0x0401},
                                           {"de_DE.UTF-8", 0},
                                           {"C", 0},
                                           {"far_XX", 0}}) {
        EXPECT_EQ(platform::language_id_for_locale(c.locale), c.language_id) << c.locale;
    }
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "fa_IR.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(window_title(), "اسکایفولد");
    setenv("LC_ALL", "ar_EG.UTF-8", 1);
    EXPECT_EQ(window_title(), "Skyfold");
}

TEST(BootLanguageTest, LastWordOfRegOutputIsTheNumber) {
    struct Case {
        std::string output;
        std::optional<unsigned long> number;
    };
    const std::string prefix =
        "\r\nHKEY_CURRENT_USER\\Software\\talvo\\Talvo-skyfold\r\n    Installer Language    "
        "REG_SZ    ";
    const std::vector<Case> cases = {
        {prefix + "1065\r\n", 1065},
        {prefix + "+1065\r\n", 1065},
        {prefix + "++1065", std::nullopt},
        {prefix + "-1065", std::nullopt},
        {prefix + "0x429", std::nullopt},
        {prefix + "4294967295", 4294967295ul},
        {prefix + "4294967296", std::nullopt},
        {"", std::nullopt},
        {"ERROR: The system was unable to find the specified registry key or value.\n",
         std::nullopt},
        {"1065\u2003", 1065},  // em space is Unicode white space
        {"10\xff"
         "65",
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(installer_language_number(c.output), c.number) << c.output;
    }
    EXPECT_EQ(boot_language_for_language_id(1065), "fa");
    EXPECT_EQ(boot_language_for_language_id(1033), "en");
    EXPECT_EQ(boot_language_for_language_id(1025), "ar");
    EXPECT_EQ(boot_language_for_language_id(1031), "");
}

TEST(BootLanguageTest, KeysComeFromPublisherThenIdentifier) {
    desk::AppDescription description;
    description.product_name = "Talvo-skyfold";
    description.identifier = "ir.talvo.desktop.skyfold";
    EXPECT_EQ(boot_language_keys(description),
              std::vector<std::string>{"HKCU\\Software\\talvo\\Talvo-skyfold"});
    description.publisher = "Maker";
    EXPECT_EQ(boot_language_keys(description),
              (std::vector<std::string>{"HKCU\\Software\\Maker\\Talvo-skyfold",
                                        "HKCU\\Software\\talvo\\Talvo-skyfold"}));
    description.publisher.reset();
    description.identifier = "nodots";
    EXPECT_TRUE(boot_language_keys(description).empty());
}

TEST(SetupTest, WebAddressTestIsOnTheTextItself) {
    EXPECT_TRUE(is_web_address("https://x"));
    EXPECT_TRUE(is_web_address("http"));
    EXPECT_FALSE(is_web_address("HTTPS://x"));
    EXPECT_FALSE(is_web_address("htt"));
    EXPECT_FALSE(is_web_address(""));
}

}  // namespace
}  // namespace talvo
