#include "manifest/app_manifest.hpp"

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvo {
namespace {

class Description : public ::testing::Test {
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
    static desk::AppDescription* description;
};
desk::AppDescription* Description::description = nullptr;

TEST_F(Description, CarriesTheApplicationsIdentity) {
    EXPECT_EQ(description->product_name, "Talvo-skyfold");
    EXPECT_EQ(description->identifier, "ir.talvo.desktop.skyfold");
    EXPECT_FALSE(description->publisher);
    EXPECT_EQ(description->global_page_interface, desk::PageInterface::On);
    EXPECT_EQ(description->bundle_icons,
              (std::vector<std::string>{"desktop-icons/32x32.png", "desktop-icons/128x128.png",
                                        "desktop-icons/128x128@2x.png", "desktop-icons/icon.png",
                                        "desktop-icons/icon.ico"}));
}

TEST_F(Description, VersionTextAndPackageVersionAgree) {
    EXPECT_EQ(description->version, "1.0.0");
    const desk::SemVer& version = description->package.version;
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 0u);
    EXPECT_EQ(version.patch, 0u);
    EXPECT_EQ(version.pre_release, "");
    EXPECT_EQ(version.build, "");
    EXPECT_EQ(version.to_string(), description->version);
}

TEST_F(Description, PackageDetails) {
    const desk::PackageInfo& package = description->package;
    EXPECT_EQ(package.name, "Talvo-skyfold");
    EXPECT_EQ(package.authors, "Talvo");
    // The dash is U+2014, three bytes, with a blank on each side.
    EXPECT_EQ(package.description, "Talvo desktop standalone \xE2\x80\x94 skyfold");
    EXPECT_FALSE(package.build_name.empty());
}

TEST_F(Description, DefaultWindowIconIsRaw16By16Rgba) {
    const desk::RgbaImage& icon = description->default_window_icon;
    EXPECT_EQ(icon.width, 16u);
    EXPECT_EQ(icon.height, 16u);
    ASSERT_EQ(icon.rgba.size(), 1024u);
    // A rounded square: the corner pixels are transparent, the middle opaque.
    const auto alpha = [&](int x, int y) {
        return static_cast<unsigned char>(
            icon.rgba[static_cast<std::size_t>((y * 16 + x) * 4 + 3)]);
    };
    for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) {
        EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
    }
    EXPECT_EQ(alpha(8, 8), 255);
}

TEST_F(Description, EmbedsOnlyTheStubPage) {
    EXPECT_EQ(description->assets.keys(), std::vector<std::string>{"/index.html"});
    EXPECT_TRUE(description->assets.csp_hashes().empty());
    for (const char* other :
         {"/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/favicon.ico", ""}) {
        auto found = description->assets.get(other);
        ASSERT_TRUE(found) << other;
        EXPECT_FALSE(*found) << other;
    }
}

TEST_F(Description, StubPageDecompressesToTheSameBytesEveryRead) {
    std::ifstream file(STUB_PAGE_FILE, std::ios::binary);
    ASSERT_TRUE(file);
    const std::string source((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    ASSERT_EQ(source.size(), 472u);
    for (int read = 0; read < 3; ++read) {
        auto page = description->assets.get("/index.html");
        ASSERT_TRUE(page) << page.error().message;
        ASSERT_TRUE(*page);
        EXPECT_EQ((*page)->size(), 472u);
        EXPECT_EQ(**page, source);
    }
    // Doctype, one comment, and an empty body; nothing that runs or styles.
    EXPECT_EQ(source.rfind("<!DOCTYPE html>\n<!--", 0), 0u);
    const std::string tail = "-->\n<html><body></body></html>";
    EXPECT_EQ(source.compare(source.size() - tail.size(), tail.size(), tail), 0);
    EXPECT_EQ(source.find("-->"), source.size() - tail.size());
    for (const char* absent : {"<script", "<style", "<head", "<title"}) {
        EXPECT_EQ(source.find(absent), std::string::npos) << absent;
    }
}

TEST_F(Description, HoldsTheApplicationsAndTheFrameworksManifests) {
    std::vector<std::string> owners;
    for (const auto& [owner, manifest] : description->permissions) {
        owners.push_back(owner);
    }
    EXPECT_EQ(owners.size(), 11u);
    EXPECT_EQ(owners.front(), std::string(desk::access::kAppOwner));
    EXPECT_TRUE(description->permissions.count("core"));
    EXPECT_TRUE(description->permissions.count("core:window"));
}

TEST(AppManifest, HasAnAllowAndADenyPermissionPerCommandAndNoDefaultSet) {
    const desk::access::OwnerManifest manifest = app_manifest();
    EXPECT_FALSE(manifest.default_set);
    EXPECT_TRUE(manifest.permission_sets.empty());
    EXPECT_FALSE(manifest.scope_schema);
    ASSERT_EQ(manifest.permissions.size(), 40u);
    for (std::string_view command : APP_COMMANDS) {
        std::string dashed(command);
        for (char& c : dashed) {
            c = c == '_' ? '-' : c;
        }
        const auto& allow = manifest.permissions.at("allow-" + dashed);
        const auto& deny = manifest.permissions.at("deny-" + dashed);
        EXPECT_EQ(allow.allow, std::vector<std::string>{std::string(command)});
        EXPECT_TRUE(allow.deny.empty());
        EXPECT_EQ(deny.deny, std::vector<std::string>{std::string(command)});
        EXPECT_TRUE(deny.allow.empty());
    }
    // The one a prefix of the other, both present.
    EXPECT_TRUE(manifest.permissions.count("allow-talvo-signin-forget"));
    EXPECT_TRUE(manifest.permissions.count("allow-talvo-signin-forget-here"));
}

TEST(PanelCapability, NamesTheWindowsHostsAndPermissions) {
    auto capability = panel_capability();
    ASSERT_TRUE(capability) << capability.error().message;
    EXPECT_EQ(capability->windows,
              (std::vector<std::string>{"main", "talvo-battle-*", "private-*"}));
    EXPECT_TRUE(capability->webviews.empty());
    EXPECT_EQ(capability->local, desk::access::LocalPages::Granted);
    EXPECT_EQ(capability->remote_urls,
              (std::vector<std::string>{std::string("https://") + TALVO_PORTAL_HOST,
                                        std::string("https://") + TALVO_SERVICE_HOST,
                                        std::string("https://*.") + TALVO_PORTAL_DOMAIN}));
    ASSERT_EQ(capability->permissions.size(), 21u);
    EXPECT_EQ(capability->permissions.front(), "core:default");
    for (const std::string& permission : capability->permissions) {
        EXPECT_NE(permission.rfind("deny-", 0), 0u) << permission;
    }
}

}  // namespace
}  // namespace talvo
