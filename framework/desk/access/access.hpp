#pragma once

// Access control: permission manifests, capabilities, the resolved command tables and the check
// that every page command passes before any handler runs.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desk/access/label_glob.hpp"
#include "desk/core/result.hpp"
#include "desk/url/url.hpp"
#include "desk/urlpattern/urlpattern.hpp"

namespace desk::access {

// ---- Permission manifests -------------------------------------------------------------------

struct CommandPermission {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

struct PermissionSetEntry {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;  // permission identifiers, in order
};

struct OwnerManifest {
    std::optional<PermissionSetEntry> default_set;
    std::map<std::string, CommandPermission> permissions;       // by identifier, byte order
    std::map<std::string, PermissionSetEntry> permission_sets;  // further named sets
    std::optional<nlohmann::json> scope_schema;
};

// Owner key to manifest, byte order of the keys.
using ManifestTable = std::map<std::string, OwnerManifest>;

// The owner key under which the application's own manifest is kept.
inline constexpr std::string_view kAppOwner = "__app__";
// The framework core's owner key; its default set names each command group's default set.
inline constexpr std::string_view kCoreOwner = "core";
// A group's owner key is "core:" + group name ("core:window"); a group command's qualified name,
// as it stands in the command tables and as pages call it, is group + "." + command
// ("window.is_maximized").

// ---- Label globs ----------------------------------------------------------------------------
// `LabelGlob` lives in label_glob.hpp.

// ---- Capabilities and resolved tables -------------------------------------------------------

enum class LocalPages { Denied, Granted };

struct Capability {
    std::string identifier;
    std::string description;
    std::vector<std::string> windows;   // window label globs
    std::vector<std::string> webviews;  // web view label globs
    LocalPages local = LocalPages::Denied;
    std::vector<std::string> remote_urls;  // URL Pattern constructor strings
    // Permission identifiers: "owner:identifier" for framework manifests ("core:default",
    // "core:window:allow-is-maximized"), a bare identifier for the application's own.
    std::vector<std::string> permissions;
};

// Where a call comes from: the framework's own origin for embedded pages, or a remote address.
struct CallOrigin {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    url::Url address;  // meaningful for Remote

    static CallOrigin local() { return {}; }
    static CallOrigin remote(url::Url address) { return {Kind::Remote, std::move(address)}; }
};

struct GrantContext {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    // Remote only: the compiled pattern and the text it was compiled from.
    std::shared_ptr<const urlpattern::URLPattern> pattern;
    std::string pattern_text;
};

struct CommandGrant {
    GrantContext context;
    std::vector<LabelGlob> windows;
    std::vector<LabelGlob> webviews;
    std::optional<std::string> scope;  // a command scope reference; none in this framework yet
};

using CommandTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct ResolvedTables {
    CommandTable allowed;
    CommandTable denied;
};

// Completes a remote URL Pattern constructor string as capabilities read it (an empty or missing
// query, fragment or path becomes "*"; a host without a port gets the empty port) and compiles it.
Result<std::shared_ptr<const urlpattern::URLPattern>> compile_remote_pattern(std::string_view text);

// Resolves one capability against the manifests into the allowed and denied tables: every
// permission expanded (sets recursively), every command named (qualified for framework groups),
// one grant per command and context, in the capability's order.
Result<ResolvedTables> resolve_capability(const Capability& capability,
                                          const ManifestTable& manifests);

// The access check. Returns the grants that admit the call (in table order), or an empty list
// when the call is refused.
std::vector<const CommandGrant*> check(const ResolvedTables& tables, std::string_view command,
                                       std::string_view window_label,
                                       std::string_view webview_label, const CallOrigin& origin);

// The framework's own manifests: the core's (its default set names the groups' default sets) and
// one for each command group (app, event, image, menu, path, resources, tray, webview, window),
// each with an allow and a deny permission per command and a default set.
ManifestTable framework_manifests();

// The command names of one framework group (unqualified): the default set's commands first, then
// the others, in the framework's own order; empty for an unknown group.
std::vector<std::string> framework_group_commands(std::string_view group);

// The framework's command groups, in the order the core's default set names them.
std::vector<std::string> framework_groups();

// The allow and deny permissions of an application command name by the naming rule
// ("talvo_app_ready" → "allow-talvo-app-ready" / "deny-talvo-app-ready").
std::pair<CommandPermission, CommandPermission> app_command_permissions(std::string_view command);

}  // namespace desk::access
