// Capability resolution into the allowed and denied command tables, and the access check.

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desk/access/access.hpp"

namespace desk::access {

namespace {

// A permission or set reference split into its owner and its identifier within that owner.
struct Reference {
    std::string owner;
    std::string identifier;

    std::string text() const { return owner == kAppOwner ? identifier : owner + ":" + identifier; }
};

// "owner:identifier" names a framework manifest's entry (the owner itself may hold ':', as in
// "core:window:allow-title"); a bare identifier is resolved within `default_owner`.
Reference split_reference(std::string_view text, std::string_view default_owner) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return {std::string(default_owner), std::string(text)};
    }
    return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

// Framework commands are qualified by their group so that two groups' "set_icon" stay apart;
// the application's commands keep their own names.
std::string command_name(std::string_view owner, std::string_view command) {
    if (owner == kAppOwner) {
        return std::string(command);
    }
    constexpr std::string_view kGroupPrefix = "core:";
    std::string_view group = owner;
    if (group.substr(0, kGroupPrefix.size()) == kGroupPrefix) {
        group.remove_prefix(kGroupPrefix.size());
    }
    return std::string(group) + "." + std::string(command);
}

struct Expansion {
    std::set<std::string> allowed;
    std::set<std::string> denied;
};

class Expander {
  public:
    explicit Expander(const ManifestTable& manifests) : manifests_(manifests) {}

    Result<void> expand(const Reference& reference, Expansion& out) {
        const std::string text = reference.text();
        const auto owner = manifests_.find(reference.owner);
        if (owner == manifests_.end()) {
            return fail("unknown permission '" + text + "': no manifest '" + reference.owner + "'");
        }
        const OwnerManifest& manifest = owner->second;
        if (const auto permission = manifest.permissions.find(reference.identifier);
            permission != manifest.permissions.end()) {
            for (const std::string& command : permission->second.allow) {
                out.allowed.insert(command_name(reference.owner, command));
            }
            for (const std::string& command : permission->second.deny) {
                out.denied.insert(command_name(reference.owner, command));
            }
            return {};
        }
        const PermissionSetEntry* set = nullptr;
        if (manifest.default_set && manifest.default_set->identifier == reference.identifier) {
            set = &*manifest.default_set;
        } else if (const auto named = manifest.permission_sets.find(reference.identifier);
                   named != manifest.permission_sets.end()) {
            set = &named->second;
        }
        if (set == nullptr) {
            return fail("unknown permission '" + text + "'");
        }
        // A set that names itself, directly or through others, would never end.
        if (std::find(path_.begin(), path_.end(), text) != path_.end()) {
            return fail("permission set '" + text + "' contains itself");
        }
        path_.push_back(text);
        for (const std::string& member : set->members) {
            if (auto expanded = expand(split_reference(member, reference.owner), out); !expanded) {
                return expanded;
            }
        }
        path_.pop_back();
        return {};
    }

  private:
    const ManifestTable& manifests_;
    std::vector<std::string> path_;  // the sets being expanded, outermost first
};

std::vector<LabelGlob> label_globs(const std::vector<std::string>& patterns) {
    std::vector<LabelGlob> globs;
    globs.reserve(patterns.size());
    for (const std::string& pattern : patterns) {
        globs.emplace_back(pattern);
    }
    return globs;
}

// The capability's label globs and compiled URL patterns are split and compiled once and shared
// by the grants of all its commands.
void add_grants(CommandTable& table, const std::set<std::string>& commands,
                const std::vector<GrantContext>& contexts, const Capability& capability) {
    const std::vector<LabelGlob> windows = label_globs(capability.windows);
    const std::vector<LabelGlob> webviews = label_globs(capability.webviews);
    for (const std::string& command : commands) {
        std::vector<CommandGrant>& grants = table[command];
        grants.reserve(grants.size() + contexts.size());
        for (const GrantContext& context : contexts) {
            grants.push_back(CommandGrant{context, windows, webviews, std::nullopt});
        }
    }
}

bool context_matches(const GrantContext& context, const CallOrigin& origin) {
    if (context.kind == GrantContext::Kind::Local) {
        return origin.kind == CallOrigin::Kind::Local;
    }
    return origin.kind == CallOrigin::Kind::Remote && context.pattern &&
           context.pattern->test(origin.address);
}

bool any_matches(const std::vector<LabelGlob>& globs, std::string_view label) {
    return std::any_of(globs.begin(), globs.end(),
                       [label](const LabelGlob& glob) { return glob.matches(label); });
}

}  // namespace

Result<ResolvedTables> resolve_capability(const Capability& capability,
                                          const ManifestTable& manifests) {
    // 1-2. Expand every permission into named commands.
    Expander expander(manifests);
    Expansion expansion;
    for (const std::string& permission : capability.permissions) {
        if (auto expanded = expander.expand(split_reference(permission, kAppOwner), expansion);
            !expanded) {
            return unexpected(std::move(expanded).error());
        }
    }
    // 3. The contexts: local pages first, then each remote pattern in the capability's order.
    std::vector<GrantContext> contexts;
    if (capability.local == LocalPages::Granted) {
        contexts.push_back(GrantContext{GrantContext::Kind::Local, nullptr, {}});
    }
    for (const std::string& remote : capability.remote_urls) {
        auto pattern = compile_remote_pattern(remote);
        if (!pattern) {
            return unexpected(std::move(pattern).error());
        }
        contexts.push_back(GrantContext{GrantContext::Kind::Remote, std::move(*pattern), remote});
    }
    // 4. One grant per command and context.
    ResolvedTables tables;
    add_grants(tables.allowed, expansion.allowed, contexts, capability);
    add_grants(tables.denied, expansion.denied, contexts, capability);
    return tables;
}

std::vector<const CommandGrant*> check(const ResolvedTables& tables, std::string_view command,
                                       std::string_view window_label,
                                       std::string_view webview_label, const CallOrigin& origin) {
    // 1. A deny rule whose context covers the origin refuses, whatever the allowed table says.
    if (const auto denied = tables.denied.find(command); denied != tables.denied.end()) {
        for (const CommandGrant& grant : denied->second) {
            if (context_matches(grant.context, origin)) {
                return {};
            }
        }
    }
    // 2. A name the allowed table does not hold is refused.
    const auto allowed = tables.allowed.find(command);
    if (allowed == tables.allowed.end()) {
        return {};
    }
    // 3-4. The grants for this origin and this caller, in their order.
    std::vector<const CommandGrant*> admitted;
    for (const CommandGrant& grant : allowed->second) {
        // Labels first: they are cheaper to test than an address against a URL pattern.
        if ((any_matches(grant.webviews, webview_label) ||
             any_matches(grant.windows, window_label)) &&
            context_matches(grant.context, origin)) {
            admitted.push_back(&grant);
        }
    }
    return admitted;
}

}  // namespace desk::access
