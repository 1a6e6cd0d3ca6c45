// The resolved command tables of the application's capability and the access rule they give.

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desk/url/url.hpp"
#include "manifest/app_manifest.hpp"

namespace talvo {
namespace {

using desk::access::CallOrigin;
using desk::access::GrantContext;

const std::string kPortal = TALVO_PORTAL_HOST;
const std::string kService = TALVO_SERVICE_HOST;
const std::string kDomain = TALVO_PORTAL_DOMAIN;

class PanelTables : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        auto built = application_manifest(embedded_assets());
        ASSERT_TRUE(built) << built.error().message;
        description = new desk::AppDescription(std::move(*built));
    }
    static void TearDownTestSuite() {
        delete description;
        description = nullptr;
    }
    static const desk::access::ResolvedTables& tables() { return description->tables; }
    static desk::AppDescription* description;
};
desk::AppDescription* PanelTables::description = nullptr;

TEST_F(PanelTables, AllowTheAppCommandsAndTheFrameworkDefaults) {
    std::set<std::string> expected;
    for (std::string_view command : APP_COMMANDS) {
        expected.emplace(command);
    }
    const desk::access::ManifestTable framework = desk::access::framework_manifests();
    for (const std::string& group : desk::access::framework_groups()) {
        const auto& members = framework.at("core:" + group).default_set->members;
        for (const std::string& command : desk::access::framework_group_commands(group)) {
            const auto allow = desk::access::app_command_permissions(command).first.identifier;
            if (std::find(members.begin(), members.end(), allow) != members.end()) {
                expected.insert(group + "." + command);
            }
        }
    }
    std::set<std::string> allowed;
    for (const auto& [name, grants] : tables().allowed) {
        allowed.insert(name);
    }
    EXPECT_EQ(allowed, expected);
    EXPECT_EQ(allowed.size(), 112u);
    EXPECT_TRUE(tables().denied.empty());
}

TEST_F(PanelTables, EveryCommandHasFourGrantsInContextOrder) {
    const std::vector<std::string> remotes{"https://" + kPortal, "https://" + kService,
                                           "https://*." + kDomain};
    std::size_t grants_total = 0;
    for (const auto& [name, grants] : tables().allowed) {
        SCOPED_TRACE(name);
        ASSERT_EQ(grants.size(), 4u);
        grants_total += grants.size();
        EXPECT_EQ(grants[0].context.kind, GrantContext::Kind::Local);
        for (std::size_t i = 1; i < 4; ++i) {
            EXPECT_EQ(grants[i].context.kind, GrantContext::Kind::Remote);
            EXPECT_EQ(grants[i].context.pattern_text, remotes[i - 1]);
            ASSERT_NE(grants[i].context.pattern, nullptr);
            EXPECT_EQ(grants[i].context.pattern->port(), "");
            EXPECT_EQ(grants[i].context.pattern->pathname(), "*");
        }
        for (const auto& grant : grants) {
            ASSERT_EQ(grant.windows.size(), 3u);
            EXPECT_EQ(grant.windows[0].pattern(), "main");
            EXPECT_EQ(grant.windows[1].pattern(), "talvo-battle-*");
            EXPECT_EQ(grant.windows[2].pattern(), "private-*");
            EXPECT_TRUE(grant.webviews.empty());
            EXPECT_FALSE(grant.scope);
        }
    }
    EXPECT_EQ(grants_total, 448u);
}

struct AccessCase {
    const char* what;
    std::string command;
    std::string window;
    std::string address;  // empty: the application's own embedded page
    std::size_t grants;   // 0: refused
};

CallOrigin origin_of(const std::string& address) {
    if (address.empty()) {
        return CallOrigin::local();
    }
    auto parsed = desk::url::parse(address);
    EXPECT_TRUE(parsed) << address;
    return CallOrigin::remote(parsed.value_or(desk::url::Url{}));
}

TEST_F(PanelTables, AdmitExactlyTheGrantedWindowsAndOrigins) {
    const std::string portal_page = "https://" + kPortal + "/app/skyfold?standalone=1&sv=1.0.0.2";
    // On the portal host the portal pattern and the subdomain pattern both admit.
    const AccessCase cases[] = {
        {"app command, main, portal", "talvo_window_ctl", "main", portal_page, 2},
        {"main on the embedded page", "talvo_app_ready", "main", "", 1},
        {"framework command in a default set", "window.is_maximized", "main", portal_page, 2},
        {"framework maximize toggle", "window.toggle_maximize", "main", portal_page, 2},
        {"permission-only name", "yelt_set_options", "main", portal_page, 2},
        {"service host", "tts_speak", "main", "https://" + kService + "/", 2},
        {"battle window", "talvo_app_ready", "talvo-battle-2", portal_page, 2},
        {"private window", "talvo_window_ctl", "private-1", portal_page, 2},
        {"battle prefix alone", "tts_speak", "talvo-battle-", portal_page, 2},
        {"default further-window label", "talvo_window_ctl", "talvo-game", portal_page, 0},
        {"speech in talvo-game", "tts_available", "talvo-game", portal_page, 0},
        {"event listening in talvo-game", "event.listen", "talvo-game", portal_page, 0},
        {"capitalised battle label", "talvo_app_ready", "Talvo-battle-2", portal_page, 0},
        {"main2", "talvo_app_ready", "main2", portal_page, 0},
        {"MAIN", "talvo_app_ready", "MAIN", portal_page, 0},
        {"empty label", "talvo_app_ready", "", portal_page, 0},
        {"http", "talvo_app_ready", "main", "http://" + kPortal + "/app/skyfold", 0},
        {"port 8443", "talvo_app_ready", "main", "https://" + kPortal + ":8443/app/skyfold", 0},
        {"explicit 443", "talvo_app_ready", "main", "https://" + kPortal + ":443/app/skyfold", 2},
        {"two labels below the domain", "talvo_app_ready", "main", "https://x.y." + kDomain + "/",
         1},
        {"bare domain", "talvo_app_ready", "main", "https://" + kDomain + "/", 0},
        {"look-alike domain", "talvo_app_ready", "main", "https://evil" + kDomain + "/", 0},
        {"domain as a prefix", "talvo_app_ready", "main", "https://" + kPortal + ".evil.test/", 0},
        {"misspelt name", "talvo_app_redy", "main", portal_page, 0},
        {"misspelt on the embedded page", "talvo_app_redy", "main", "", 0},
        {"unknown framework group", "nogroup.list", "main", portal_page, 0},
        {"unqualified framework name", "is_maximized", "main", portal_page, 0},
        {"framework command outside the default sets", "window.set_size", "main", portal_page, 0},
        {"web view size outside the default sets", "webview.set_size", "main", portal_page, 0},
        {"empty name", "", "main", portal_page, 0},
        // The offline page: a document with no site address.
        {"about:blank", "tts_available", "main", "about:blank", 0},
        {"about:blank, framework command", "window.is_maximized", "main", "about:blank", 0},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto admitted =
            desk::access::check(tables(), c.command, c.window, c.window, origin_of(c.address));
        EXPECT_EQ(admitted.size(), c.grants);
    }
}

TEST_F(PanelTables, UpperCaseHostsCompareAsTheParserWritesThem) {
    std::string shouting = kPortal;
    for (char& ch : shouting) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    EXPECT_EQ(desk::access::check(tables(), "talvo_app_ready", "main", "main",
                                  origin_of("https://" + shouting + "/"))
                  .size(),
              2u);
}

TEST_F(PanelTables, ADenyRuleOverridesTheGrant) {
    // The application grants no deny permission; one added over the same manifests must win.
    desk::access::Capability deny_speech;
    deny_speech.windows = {"main"};
    deny_speech.local = desk::access::LocalPages::Granted;
    deny_speech.remote_urls = {"https://" + kPortal};
    deny_speech.permissions = {"deny-tts-speak"};
    auto denied = desk::access::resolve_capability(deny_speech, description->permissions);
    ASSERT_TRUE(denied) << denied.error().message;

    desk::access::ResolvedTables with_deny;
    with_deny.allowed = tables().allowed;
    with_deny.denied = std::move(denied->denied);
    const CallOrigin portal = origin_of("https://" + kPortal + "/");
    EXPECT_TRUE(desk::access::check(with_deny, "tts_speak", "main", "main", portal).empty());
    EXPECT_TRUE(
        desk::access::check(with_deny, "tts_speak", "main", "main", CallOrigin::local()).empty());
    EXPECT_EQ(desk::access::check(with_deny, "tts_stop", "main", "main", portal).size(), 2u);
    // Outside the deny rule's context the grant still holds.
    EXPECT_EQ(desk::access::check(with_deny, "tts_speak", "main", "main",
                                  origin_of("https://" + kService + "/"))
                  .size(),
              2u);
}

}  // namespace
}  // namespace talvo
