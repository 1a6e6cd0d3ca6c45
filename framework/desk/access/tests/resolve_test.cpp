/*
 * Resolves small hand-made manifests and a capability into tables of allowed and denied commands,
 * then asks check which grants admit a given call. The fixture builds both inputs before each
 * test; a test changes them first and calls resolve afterwards, because the tables reflect the
 * inputs at the time of that call. A grant joins a context, local or one remote pattern, with
 * window and webview labels. A call is refused when no allow grant fits it or when a deny rule
 * applies to it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desk/access/access.hpp"
#include "desk/url/url.hpp"

namespace desk::access {
namespace {

// A small world: two application commands (one also denied), one framework group with a default
// set of one of its two commands, and the core's set over that group.
class SyntheticCapability : public ::testing::Test {
  protected:
    // GoogleTest makes a new fixture object for each test, so edits to the manifests or the
    // capability do not leak into the next one.
    void SetUp() override {
        OwnerManifest app;
        for (const char* command : {"app_a", "app_b"}) {
            auto [allow, deny] = app_command_permissions(command);
            app.permissions.emplace(allow.identifier, allow);
            app.permissions.emplace(deny.identifier, deny);
        }
        // Permission names without a prefix are looked up under this owner, so "allow-app-a" is
        // found here. In a prefixed name the part before the last colon is the owner:
        // "core:grp:allow-y" means allow-y of "core:grp".
        manifests.emplace(std::string(kAppOwner), app);

        OwnerManifest group;
        for (const char* command : {"x", "y"}) {
            auto [allow, deny] = app_command_permissions(command);
            group.permissions.emplace(allow.identifier, allow);
            group.permissions.emplace(deny.identifier, deny);
        }
        // A member without a prefix refers to the set's own owner, here allow-x of "core:grp".
        // Command y stays outside so that tests can tell a default grant from an explicit one.
        group.default_set = PermissionSetEntry{"default", "", {"allow-x"}};
        manifests.emplace("core:grp", group);

        OwnerManifest core;
        // Points at another set, so resolving "core:default" has to follow two levels before it
        // reaches command x.
        core.default_set = PermissionSetEntry{"default", "", {"core:grp:default"}};
        manifests.emplace("core", core);

        capability.identifier = "test";
        capability.windows = {"w-*", "main"};
        capability.local = LocalPages::Granted;
        // The patterns overlap on purpose: a.example.com fits both, b.example.com only the second.
        // The tests count on this and on the order.
        capability.remote_urls = {"https://a.example.com", "https://*.example.com"};
        // app_b is both allowed and denied, which lets the tests show that the deny rule wins.
        capability.permissions = {"core:default", "allow-app-a", "allow-app-b", "deny-app-b"};
    }

    // Returns a value, so it cannot use ASSERT, which needs a void function. On failure it records
    // the error and hands back empty tables, and the calling test carries on with those.
    ResolvedTables resolve() {
        auto tables = resolve_capability(capability, manifests);
        EXPECT_TRUE(tables) << tables.error().message;
        return tables ? std::move(*tables) : ResolvedTables{};
    }

    static CallOrigin remote(const char* address) {
        auto parsed = url::parse(address);
        EXPECT_TRUE(parsed) << address;
        // Falls back to a default Url if parsing failed, so a mistyped address is reported above
        // without dereferencing an empty result.
        return CallOrigin::remote(parsed.value_or(url::Url{}));
    }

    ManifestTable manifests;
    Capability capability;
};

TEST_F(SyntheticCapability, ResolvesOneGrantPerCommandAndContextInOrder) {
    const ResolvedTables tables = resolve();
    std::vector<std::string> names;
    for (const auto& [name, grants] : tables.allowed) {
        names.push_back(name);
        // Three contexts give three grants: local pages first, then one for each remote URL in the
        // order the capability lists them.
        ASSERT_EQ(grants.size(), 3u) << name;
        EXPECT_EQ(grants[0].context.kind, GrantContext::Kind::Local);
        // A local grant has no URL to match, so its pattern pointer is null; code reading it must
        // look at the kind first.
        EXPECT_EQ(grants[0].context.pattern, nullptr);
        EXPECT_EQ(grants[1].context.kind, GrantContext::Kind::Remote);
        EXPECT_EQ(grants[1].context.pattern_text, "https://a.example.com");
        EXPECT_NE(grants[1].context.pattern, nullptr);
        EXPECT_EQ(grants[2].context.kind, GrantContext::Kind::Remote);
        EXPECT_EQ(grants[2].context.pattern_text, "https://*.example.com");
        for (const CommandGrant& grant : grants) {
            ASSERT_EQ(grant.windows.size(), 2u);
            EXPECT_EQ(grant.windows[0].pattern(), "w-*");
            EXPECT_EQ(grant.windows[1].pattern(), "main");
            EXPECT_TRUE(grant.webviews.empty());
            EXPECT_FALSE(grant.scope);
        }
    }
    // Framework commands by qualified name; "grp.y" is outside the default set.
    EXPECT_EQ(names, (std::vector<std::string>{"app_a", "app_b", "grp.x"}));
    ASSERT_EQ(tables.denied.size(), 1u);
    EXPECT_EQ(tables.denied.begin()->first, "app_b");
    // Deny rules fan out over the same three contexts as allow rules.
    EXPECT_EQ(tables.denied.begin()->second.size(), 3u);
}

TEST_F(SyntheticCapability, ChecksContextCallerAndDenyRules) {
    const ResolvedTables tables = resolve();
    struct CheckCase {
        const char* command;
        const char* window;
        const char* webview;
        bool local;
        // Null in the local rows, so it may be read only when local is false.
        const char* address;
        // Number of allow grants that admit the call, not a yes or no: from a.example.com the
        // exact and the wildcard pattern both apply and give 2, b.example.com gives 1, and
        // example.com gives 0.
        std::size_t grants;  // 0: refused
    };
    const CheckCase cases[] = {
        {"app_a", "main", "main", true, nullptr, 1},
        {"app_a", "w-7", "w-7", true, nullptr, 1},
        {"app_a", "main", "main", false, "https://a.example.com/p", 2},  // both remotes
        {"app_a", "main", "main", false, "https://b.example.com/p", 1},
        {"app_a", "main", "main", false, "https://example.com/", 0},
        {"app_a", "main", "main", false, "http://a.example.com/", 0},
        {"app_a", "other", "other", true, nullptr, 0},
        {"app_a", "Main", "Main", true, nullptr, 0},
        {"grp.x", "main", "main", false, "https://a.example.com/", 2},
        {"grp.y", "main", "main", false, "https://a.example.com/", 0},
        {"x", "main", "main", true, nullptr, 0},      // unqualified framework name
        {"app_b", "main", "main", true, nullptr, 0},  // denied although allowed
        {"app_b", "main", "main", false, "https://a.example.com/", 0},
        {"app_c", "main", "main", true, nullptr, 0},
        {"", "main", "main", true, nullptr, 0},
    };
    for (const CheckCase& c : cases) {
        // The choice on c.local also keeps a null address from being appended to the string.
        SCOPED_TRACE(std::string(c.command) + " from " + c.window + " on " +
                     (c.local ? "local" : c.address));
        const CallOrigin origin = c.local ? CallOrigin::local() : remote(c.address);
        EXPECT_EQ(check(tables, c.command, c.window, c.webview, origin).size(), c.grants);
    }
}

TEST_F(SyntheticCapability, AdmittedGrantsComeInTableOrder) {
    const ResolvedTables tables = resolve();
    const auto grants = check(tables, "app_a", "main", "main", remote("https://a.example.com/"));
    ASSERT_EQ(grants.size(), 2u);
    // The order is that of remote_urls in the capability; swapping the two entries there would
    // swap these grants.
    EXPECT_EQ(grants[0]->context.pattern_text, "https://a.example.com");
    EXPECT_EQ(grants[1]->context.pattern_text, "https://*.example.com");
}

TEST_F(SyntheticCapability, DenyRuleRefusesOnlyWhereItsContextApplies) {
    // Allowed everywhere by one capability; denied on local pages only by another.
    capability.permissions = {"allow-app-b"};
    ResolvedTables tables = resolve();
    Capability local_deny = capability;
    // With the remote URLs gone the copy keeps just its local context, so its deny rule resolves
    // to one local entry.
    local_deny.remote_urls.clear();
    local_deny.permissions = {"deny-app-b"};
    auto denied = resolve_capability(local_deny, manifests);
    ASSERT_TRUE(denied) << denied.error().message;
    // Puts the second capability's deny rules beside the first one's allow grants. Nothing is lost
    // by overwriting, as the first capability has no deny permission.
    tables.denied = std::move(denied->denied);

    EXPECT_TRUE(check(tables, "app_b", "main", "main", CallOrigin::local()).empty());
    // From a remote page the local deny rule does not apply, so both remote grants still admit the
    // call.
    EXPECT_EQ(check(tables, "app_b", "main", "main", remote("https://a.example.com/")).size(), 2u);
}

TEST_F(SyntheticCapability, WebviewLabelsAdmitOnTheirOwn) {
    capability.windows.clear();
    capability.webviews = {"panel-*"};
    const ResolvedTables tables = resolve();
    // No window pattern is left, so the match on the webview label is enough by itself.
    EXPECT_EQ(check(tables, "app_a", "main", "panel-1", CallOrigin::local()).size(), 1u);
    // With the labels swapped the call is refused: a window label is not tried against the webview
    // patterns.
    EXPECT_TRUE(check(tables, "app_a", "panel-1", "main", CallOrigin::local()).empty());
}

TEST_F(SyntheticCapability, NoLabelsAdmitNobody) {
    // Both label lists are now empty. That still resolves without an error, but an empty list
    // means no caller and not any caller, even for empty labels.
    capability.windows.clear();
    const ResolvedTables tables = resolve();
    EXPECT_TRUE(check(tables, "app_a", "main", "main", CallOrigin::local()).empty());
    EXPECT_TRUE(check(tables, "app_a", "", "", CallOrigin::local()).empty());
}

TEST_F(SyntheticCapability, QualifiedPermissionNamesResolve) {
    // Reaches a command outside the default set by its full name; the resulting key is "grp.y",
    // without the "core:" part.
    capability.permissions = {"core:grp:allow-y"};
    const ResolvedTables tables = resolve();
    ASSERT_EQ(tables.allowed.size(), 1u);
    EXPECT_EQ(tables.allowed.begin()->first, "grp.y");
}

TEST_F(SyntheticCapability, ACommandGrantedTwiceGetsItsGrantsOnce) {
    // app_a is named twice by the same permission, while grp.x arrives by two routes, directly
    // through core:grp:default and again through core:default. Both must end with 3 grants, not 6,
    // or check would report duplicates.
    capability.permissions = {"allow-app-a", "allow-app-a", "core:grp:default", "core:default"};
    const ResolvedTables tables = resolve();
    ASSERT_EQ(tables.allowed.size(), 2u);
    EXPECT_EQ(tables.allowed.at("app_a").size(), 3u);
    EXPECT_EQ(tables.allowed.at("grp.x").size(), 3u);
}

TEST_F(SyntheticCapability, BadCapabilitiesAreErrors) {
    struct ErrorCase {
        std::vector<std::string> permissions;
        std::vector<std::string> remotes;
        const char* message;
    };
    // Each row has a single fault: the permission rows list no remote URLs, and the URL row uses a
    // permission that exists.
    const ErrorCase cases[] = {
        {{"allow-app-zzz"}, {}, "unknown permission 'allow-app-zzz'"},
        {{"default"}, {}, "unknown permission 'default'"},  // the application has no default set
        {{"core:nope:default"}, {}, "no manifest 'core:nope'"},
        {{"core:grp:allow-zzz"}, {}, "unknown permission 'core:grp:allow-zzz'"},
        {{"allow-app-a"}, {"not a url"}, "invalid remote URL pattern 'not a url'"},
    };
    for (const ErrorCase& c : cases) {
        // Both fields are overwritten on every pass, so nothing carries over from the row before.
        capability.permissions = c.permissions;
        capability.remote_urls = c.remotes;
        auto tables = resolve_capability(capability, manifests);
        ASSERT_FALSE(tables) << c.message;
        EXPECT_NE(tables.error().message.find(c.message), std::string::npos)
            << tables.error().message;
    }
}

TEST_F(SyntheticCapability, SetsThatContainThemselvesAreErrors) {
    // Builds a cycle of two sets, loop to loop2 and back to loop, with one link written in full
    // and the other in short form, so both spellings must be recognised as the same set. The valid
    // member allow-x ahead of the cycle does not rescue the result: the whole capability fails.
    // Without detection the expansion would never end.
    manifests.at("core:grp")
        .permission_sets.emplace("loop",
                                 PermissionSetEntry{"loop", "", {"allow-x", "core:grp:loop2"}});
    manifests.at("core:grp")
        .permission_sets.emplace("loop2", PermissionSetEntry{"loop2", "", {"loop"}});
    capability.permissions = {"core:grp:loop"};
    auto tables = resolve_capability(capability, manifests);
    ASSERT_FALSE(tables);
    EXPECT_NE(tables.error().message.find("contains itself"), std::string::npos)
        << tables.error().message;
}

TEST(AppCommandPermissions, FollowTheNamingRule) {
    const auto [allow, deny] = app_command_permissions("talvo_signin_forget_here");
    // Underscores become hyphens in the identifier only; the list below keeps the command name as
    // it was given.
    EXPECT_EQ(allow.identifier, "allow-talvo-signin-forget-here");
    EXPECT_EQ(allow.allow, std::vector<std::string>{"talvo_signin_forget_here"});
    // Each permission of the pair fills one list and leaves the other empty, so taking one never
    // brings in the other's effect.
    EXPECT_TRUE(allow.deny.empty());
    EXPECT_EQ(deny.identifier, "deny-talvo-signin-forget-here");
    EXPECT_EQ(deny.deny, std::vector<std::string>{"talvo_signin_forget_here"});
    EXPECT_TRUE(deny.allow.empty());
}

}  // namespace
}  // namespace desk::access
