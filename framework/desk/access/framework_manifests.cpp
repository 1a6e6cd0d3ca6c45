// The framework's own permission manifests: one per command group plus the core's, whose default
// set gathers the groups' default sets.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desk/access/access.hpp"

namespace desk::access {

namespace {

enum class InDefaultSet { No, Yes };

struct GroupCommand {
    std::string_view name;
    InDefaultSet in_default;
};

constexpr InDefaultSet Y = InDefaultSet::Yes;
constexpr InDefaultSet N = InDefaultSet::No;

// Reading commands are granted by default; the ones that create, move, resize or otherwise act
// on windows and web views are not, so a page changes windows only through commands its
// application grants explicitly.
constexpr std::array<GroupCommand, 15> kApp{{
    {"name", Y},
    {"version", Y},
    {"identifier", Y},
    {"framework_version", Y},
    {"bundle_type", Y},
    {"supports_multiple_windows", Y},
    {"register_listener", Y},
    {"remove_listener", Y},
    {"show", N},
    {"hide", N},
    {"set_theme", N},
    {"default_window_icon", N},
    {"set_dock_visibility", N},
    {"fetch_data_store_identifiers", N},
    {"remove_data_store", N},
}};

constexpr std::array<GroupCommand, 4> kEvent{{
    {"listen", Y},
    {"unlisten", Y},
    {"emit", Y},
    {"emit_to", Y},
}};

constexpr std::array<GroupCommand, 5> kImage{{
    {"new", Y},
    {"from_bytes", Y},
    {"from_path", Y},
    {"rgba", Y},
    {"size", Y},
}};

constexpr std::array<GroupCommand, 22> kMenu{{
    {"new", Y},
    {"create_default", Y},
    {"append", Y},
    {"prepend", Y},
    {"insert", Y},
    {"remove", Y},
    {"remove_at", Y},
    {"items", Y},
    {"get", Y},
    {"popup", Y},
    {"text", Y},
    {"set_text", Y},
    {"is_enabled", Y},
    {"set_enabled", Y},
    {"is_checked", Y},
    {"set_checked", Y},
    {"set_icon", Y},
    {"set_accelerator", Y},
    {"set_as_app_menu", Y},
    {"set_as_window_menu", Y},
    {"set_as_help_menu", Y},
    {"set_as_windows_menu", Y},
}};

constexpr std::array<GroupCommand, 8> kPath{{
    {"resolve_directory", Y},
    {"resolve", Y},
    {"normalize", Y},
    {"join", Y},
    {"dirname", Y},
    {"extname", Y},
    {"basename", Y},
    {"is_absolute", Y},
}};

constexpr std::array<GroupCommand, 1> kResources{{
    {"close", Y},
}};

constexpr std::array<GroupCommand, 12> kTray{{
    {"new", Y},
    {"get_by_id", Y},
    {"remove_by_id", Y},
    {"set_icon", Y},
    {"set_icon_as_template", Y},
    {"set_menu", Y},
    {"set_title", Y},
    {"set_tooltip", Y},
    {"set_visible", Y},
    {"set_temp_dir_path", Y},
    {"set_show_menu_on_left_click", Y},
    {"set_menu_on_left_click", Y},
}};

constexpr std::array<GroupCommand, 18> kWebview{{
    {"list", Y},
    {"position", Y},
    {"size", Y},
    {"toggle_devtools", Y},
    {"create_webview", N},
    {"create_webview_window", N},
    {"set_size", N},
    {"set_position", N},
    {"set_focus", N},
    {"set_zoom", N},
    {"hide", N},
    {"show", N},
    {"close", N},
    {"reparent", N},
    {"set_auto_resize", N},
    {"print", N},
    {"clear_all_browsing_data", N},
    {"set_background_color", N},
}};

constexpr std::array<GroupCommand, 78> kWindow{{
    {"list", Y},
    {"title", Y},
    {"theme", Y},
    {"scale_factor", Y},
    {"inner_position", Y},
    {"outer_position", Y},
    {"inner_size", Y},
    {"outer_size", Y},
    {"is_always_on_top", Y},
    {"is_closable", Y},
    {"is_decorated", Y},
    {"is_enabled", Y},
    {"is_focused", Y},
    {"is_fullscreen", Y},
    {"is_maximizable", Y},
    {"is_maximized", Y},
    {"is_minimizable", Y},
    {"is_minimized", Y},
    {"is_resizable", Y},
    {"is_visible", Y},
    {"current_monitor", Y},
    {"primary_monitor", Y},
    {"available_monitors", Y},
    {"monitor_from_point", Y},
    {"cursor_position", Y},
    {"activity_name", Y},
    {"scene_identifier", Y},
    {"toggle_maximize", Y},
    {"create", N},
    {"center", N},
    {"request_user_attention", N},
    {"set_enabled", N},
    {"set_resizable", N},
    {"set_maximizable", N},
    {"set_minimizable", N},
    {"set_closable", N},
    {"set_title", N},
    {"maximize", N},
    {"unmaximize", N},
    {"minimize", N},
    {"unminimize", N},
    {"show", N},
    {"hide", N},
    {"close", N},
    {"destroy", N},
    {"set_decorations", N},
    {"set_shadow", N},
    {"set_effects", N},
    {"set_always_on_top", N},
    {"set_always_on_bottom", N},
    {"set_visible_on_all_workspaces", N},
    {"set_content_protected", N},
    {"set_size", N},
    {"set_min_size", N},
    {"set_max_size", N},
    {"set_size_constraints", N},
    {"set_position", N},
    {"set_fullscreen", N},
    {"set_simple_fullscreen", N},
    {"set_focus", N},
    {"set_focusable", N},
    {"set_skip_taskbar", N},
    {"set_cursor_grab", N},
    {"set_cursor_visible", N},
    {"set_cursor_icon", N},
    {"set_cursor_position", N},
    {"set_ignore_cursor_events", N},
    {"start_dragging", N},
    {"start_resize_dragging", N},
    {"set_progress_bar", N},
    {"set_badge_count", N},
    {"set_badge_label", N},
    {"set_overlay_icon", N},
    {"set_icon", N},
    {"set_background_color", N},
    {"set_title_bar_style", N},
    {"set_theme", N},
    {"set_prevent_overflow", N},
}};

struct Group {
    std::string_view name;
    std::span<const GroupCommand> commands;
};

// In the order the core's default set names them.
const std::array<Group, 9> kGroups{{
    {"path", kPath},
    {"event", kEvent},
    {"window", kWindow},
    {"webview", kWebview},
    {"app", kApp},
    {"image", kImage},
    {"resources", kResources},
    {"menu", kMenu},
    {"tray", kTray},
}};

constexpr std::string_view kDefaultSet = "default";

std::string dashed(std::string_view command) {
    std::string out(command);
    for (char& c : out) {
        if (c == '_') {
            c = '-';
        }
    }
    return out;
}

OwnerManifest group_manifest(const Group& group) {
    OwnerManifest manifest;
    PermissionSetEntry defaults{std::string(kDefaultSet), "", {}};
    for (const GroupCommand& command : group.commands) {
        auto [allow, deny] = app_command_permissions(command.name);
        if (command.in_default == InDefaultSet::Yes) {
            defaults.members.push_back(allow.identifier);
        }
        std::string allow_id = allow.identifier;
        std::string deny_id = deny.identifier;
        manifest.permissions.emplace(std::move(allow_id), std::move(allow));
        manifest.permissions.emplace(std::move(deny_id), std::move(deny));
    }
    manifest.default_set = std::move(defaults);
    return manifest;
}

}  // namespace

std::pair<CommandPermission, CommandPermission> app_command_permissions(std::string_view command) {
    const std::string form = dashed(command);
    CommandPermission allow{"allow-" + form, {std::string(command)}, {}};
    CommandPermission deny{"deny-" + form, {}, {std::string(command)}};
    return {std::move(allow), std::move(deny)};
}

ManifestTable framework_manifests() {
    ManifestTable table;
    OwnerManifest core;
    PermissionSetEntry core_defaults{std::string(kDefaultSet), "", {}};
    for (const Group& group : kGroups) {
        const std::string owner = std::string(kCoreOwner) + ":" + std::string(group.name);
        core_defaults.members.push_back(owner + ":" + std::string(kDefaultSet));
        table.emplace(owner, group_manifest(group));
    }
    core.default_set = std::move(core_defaults);
    table.emplace(std::string(kCoreOwner), std::move(core));
    return table;
}

std::vector<std::string> framework_group_commands(std::string_view group) {
    for (const Group& candidate : kGroups) {
        if (candidate.name == group) {
            std::vector<std::string> names;
            names.reserve(candidate.commands.size());
            for (const GroupCommand& command : candidate.commands) {
                names.emplace_back(command.name);
            }
            return names;
        }
    }
    return {};
}

std::vector<std::string> framework_groups() {
    std::vector<std::string> names;
    for (const Group& group : kGroups) {
        names.emplace_back(group.name);
    }
    return names;
}

}  // namespace desk::access
