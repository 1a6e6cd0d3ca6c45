#include "manifest/app_manifest.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "desk/access/capability_json.hpp"
#include "embedded_capability.hpp"
#include "embedded_icon.hpp"
#include "embedded_stub.hpp"
#include "manifest/identity.hpp"

namespace talvo {

namespace {

constexpr std::uint32_t kWindowIconSide = 16;
constexpr std::string_view kStubPageKey = "/index.html";

}  // namespace

desk::access::OwnerManifest app_manifest() {
    desk::access::OwnerManifest manifest;
    for (std::string_view command : APP_COMMANDS) {
        auto [allow, deny] = desk::access::app_command_permissions(command);
        std::string allow_id = allow.identifier;
        std::string deny_id = deny.identifier;
        manifest.permissions.emplace(std::move(allow_id), std::move(allow));
        manifest.permissions.emplace(std::move(deny_id), std::move(deny));
    }
    return manifest;
}

desk::Result<desk::access::Capability> panel_capability() {
    return desk::access::capability_from_json(embedded::panel_capability_json);
}

desk::AssetStore embedded_assets() {
    desk::AssetStore store;
    store.add(std::string(kStubPageKey), embedded::index_html_br);
    return store;
}

desk::RgbaImage default_window_icon() {
    return desk::RgbaImage{kWindowIconSide, kWindowIconSide,
                           std::string(embedded::window_icon_16_rgba)};
}

desk::Result<desk::AppDescription> application_manifest(desk::AssetStore assets) {
    desk::AppDescription description;

    // Identity.
    description.product_name = std::string(PRODUCT_NAME);
    description.version = std::string(APP_VERSION);
    description.identifier = std::string(APP_IDENTIFIER);
    description.publisher = std::nullopt;
    for (std::string_view icon : BUNDLE_ICONS) {
        description.bundle_icons.emplace_back(icon);
    }

    // Permission manifests: the application's own beside the framework's.
    description.permissions = desk::access::framework_manifests();
    description.permissions.emplace(std::string(desk::access::kAppOwner), app_manifest());

    // The command tables of the one capability.
    auto capability = panel_capability();
    if (!capability) {
        return desk::fail("panel capability: " + capability.error().message);
    }
    auto tables = desk::access::resolve_capability(*capability, description.permissions);
    if (!tables) {
        return desk::fail("panel capability: " + tables.error().message);
    }
    description.tables = std::move(*tables);

    // The rest of the record.
    auto version = desk::SemVer::parse(APP_VERSION);
    if (!version) {
        return desk::fail("version " + std::string(APP_VERSION) + ": " + version.error().message);
    }
    description.assets = std::move(assets);
    description.default_window_icon = default_window_icon();
    description.package = desk::PackageInfo{
        std::string(PRODUCT_NAME),
        std::move(*version),
        "Talvo",
        "Talvo desktop standalone \u2014 skyfold",
        "talvo-skyfold",
    };
    description.global_page_interface = desk::PageInterface::On;
    return description;
}

}  // namespace talvo
