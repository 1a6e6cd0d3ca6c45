/*
 * Checks the built-in manifests that framework_manifests returns against fixed lists and counts.
 * The tests go from the table's owners, through the permissions and default set of each group, to
 * the commands that "core:default" finally allows. The figure 92 ties them together: it is the sum
 * of the groups' default sets and also the number of commands resolved at the end. Adding a
 * framework command or changing a default set therefore means updating kCounts and the totals
 * together.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desk/access/access.hpp"

namespace desk::access {
namespace {

struct GroupCounts {
    const char* group;
    // Counts command names, not permissions: a command brings an allow and a deny permission, so
    // the 78 of "window" mean 156 permissions.
    std::size_t commands;
    std::size_t defaults;
};

constexpr GroupCounts kCounts[] = {
    {"app", 15, 8},      {"event", 4, 4},  {"image", 5, 5},    {"menu", 22, 22},   {"path", 8, 8},
    {"resources", 1, 1}, {"tray", 12, 12}, {"webview", 18, 4}, {"window", 78, 28},
};

TEST(FrameworkManifests, HoldTheCoreAndNineGroups) {
    const ManifestTable manifests = framework_manifests();
    std::vector<std::string> owners;
    for (const auto& [owner, manifest] : manifests) {
        owners.push_back(owner);
    }
    // Vector equality also fixes the order in which the table yields its owners, with "core" ahead
    // of its groups.
    EXPECT_EQ(owners, (std::vector<std::string>{"core", "core:app", "core:event", "core:image",
                                                "core:menu", "core:path", "core:resources",
                                                "core:tray", "core:webview", "core:window"}));
    const OwnerManifest& core = manifests.at("core");
    // The core owns no permissions itself; its default set only points at the default sets of the
    // nine groups.
    EXPECT_TRUE(core.permissions.empty());
    // Must be an ASSERT, because the next lines dereference the optional set.
    ASSERT_TRUE(core.default_set);
    EXPECT_EQ(core.default_set->identifier, "default");
    EXPECT_EQ(core.default_set->members,
              (std::vector<std::string>{
                  "core:path:default", "core:event:default", "core:window:default",
                  "core:webview:default", "core:app:default", "core:image:default",
                  "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST(FrameworkManifests, GroupsHaveTheirCountsAndNamingRule) {
    const ManifestTable manifests = framework_manifests();
    std::size_t commands = 0, permissions = 0, defaults = 0;
    for (const GroupCounts& expected : kCounts) {
        SCOPED_TRACE(expected.group);
        const std::vector<std::string> names = framework_group_commands(expected.group);
        // The table key carries the "core:" prefix while framework_group_commands takes the bare
        // name, so "app" is looked up here as "core:app".
        const OwnerManifest& manifest = manifests.at(std::string("core:") + expected.group);
        EXPECT_EQ(names.size(), expected.commands);
        EXPECT_EQ(manifest.permissions.size(), 2 * expected.commands);
        ASSERT_TRUE(manifest.default_set);
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->members.size(), expected.defaults);
        EXPECT_TRUE(manifest.permission_sets.empty());
        EXPECT_FALSE(manifest.scope_schema);
        // Every command has its pair by the naming rule, and names are unique.
        for (const std::string& name : names) {
            // Derives the expected identifiers from the command name, for example is_maximized
            // gives allow-is-maximized and deny-is-maximized. The framework groups thus follow the
            // same rule as application commands.
            const auto [allow, deny] = app_command_permissions(name);
            // These two stop the test before at() below could throw for a missing identifier.
            ASSERT_TRUE(manifest.permissions.count(allow.identifier)) << name;
            ASSERT_TRUE(manifest.permissions.count(deny.identifier)) << name;
            EXPECT_EQ(manifest.permissions.at(allow.identifier).allow,
                      std::vector<std::string>{name});
            EXPECT_EQ(manifest.permissions.at(deny.identifier).deny,
                      std::vector<std::string>{name});
        }
        // Default-set members are allow permissions of the group.
        for (const std::string& member : manifest.default_set->members) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(member.rfind("allow-", 0), 0u) << member;
            EXPECT_TRUE(manifest.permissions.count(member)) << member;
        }
        commands += names.size();
        permissions += manifest.permissions.size();
        defaults += manifest.default_set->members.size();
    }
    // Literal totals back up the table: 15+4+5+22+8+1+12+18+78 is 163 commands, twice that is 326
    // permissions, and 8+4+5+22+8+1+12+4+28 is 92 defaults.
    EXPECT_EQ(commands, 163u);
    EXPECT_EQ(permissions, 326u);
    EXPECT_EQ(defaults, 92u);
    EXPECT_EQ(framework_groups().size(), 9u);
    // An unknown group yields an empty list, not an error.
    EXPECT_TRUE(framework_group_commands("nope").empty());
}

TEST(FrameworkManifests, DefaultSetsLeaveWindowChangingCommandsOut) {
    const ManifestTable manifests = framework_manifests();
    const auto in_default = [&](const char* group, const char* permission) {
        // Binds a reference into the manifests above, which stay alive for the whole test;
        // std::find then compares the strings with the C string by text.
        const auto& members = manifests.at(std::string("core:") + group).default_set->members;
        return std::find(members.begin(), members.end(), permission) != members.end();
    };
    EXPECT_TRUE(in_default("window", "allow-is-maximized"));
    // The default set is not free of commands that act on the window: toggle-maximize is expected
    // inside, while set-size, create and start-dragging are expected outside.
    EXPECT_TRUE(in_default("window", "allow-toggle-maximize"));
    EXPECT_FALSE(in_default("window", "allow-set-size"));
    EXPECT_FALSE(in_default("window", "allow-create"));
    EXPECT_FALSE(in_default("window", "allow-start-dragging"));
    EXPECT_TRUE(in_default("webview", "allow-toggle-devtools"));
    EXPECT_FALSE(in_default("webview", "allow-set-size"));
    EXPECT_FALSE(in_default("app", "allow-show"));
    EXPECT_TRUE(in_default("app", "allow-register-listener"));
}

TEST(FrameworkManifests, CoreDefaultResolvesToNinetyTwoQualifiedCommands) {
    Capability capability;
    capability.windows = {"main"};
    capability.local = LocalPages::Granted;
    // One name expands in steps: core:default leads to core:window:default, that to
    // allow-is-maximized, and that to the table key "window.is_maximized".
    capability.permissions = {"core:default"};
    auto tables = resolve_capability(capability, framework_manifests());
    ASSERT_TRUE(tables) << tables.error().message;
    // Equals the sum of the default sets because keys carry their group; a command name used by
    // two groups would still count twice.
    EXPECT_EQ(tables->allowed.size(), 92u);
    EXPECT_TRUE(tables->allowed.count("window.is_maximized"));
    EXPECT_TRUE(tables->allowed.count("event.listen"));
    EXPECT_TRUE(tables->allowed.count("webview.toggle_devtools"));
    EXPECT_FALSE(tables->allowed.count("window.set_size"));
    // The default sets hold allow permissions only, so resolving them leaves no deny rules.
    EXPECT_TRUE(tables->denied.empty());
}

}  // namespace
}  // namespace desk::access
