#pragma once

// The application description handed to the framework at start-up: identity, package details,
// the default window icon, the embedded stub page, the permission manifests and the command
// tables resolved from the application's one capability.
// The identity constants (APP_IDENTIFIER and the rest) are in manifest/identity.hpp.

#include <array>
#include <string_view>

#include "desk/access/access.hpp"
#include "desk/app/app.hpp"
#include "desk/assets/asset_store.hpp"
#include "desk/core/result.hpp"

namespace talvo {

// Every command a page may call on the application, whether or not a handler answers it (the
// "yelt_" names have permissions and grants but no handler).
inline constexpr std::array<std::string_view, 20> APP_COMMANDS{
    "talvo_app_ready",
    "talvo_gate_open",
    "talvo_gate_show",
    "talvo_open_app_window",
    "talvo_open_window",
    "talvo_signin_forget",
    "talvo_signin_forget_here",
    "talvo_signin_mint",
    "talvo_signin_share",
    "talvo_signin_state",
    "talvo_update_begin",
    "talvo_update_chunk",
    "talvo_update_install",
    "talvo_window_ctl",
    "tts_available",
    "tts_speak",
    "tts_stop",
    "yelt_devtools",
    "yelt_private_window",
    "yelt_set_options",
};

// APP_MANIFEST: an allow and a deny permission for each of APP_COMMANDS, no default set.
desk::access::OwnerManifest app_manifest();

// PANEL_CAPABILITY, read from the capability definition embedded at build time (its hosts come
// from the build settings).
desk::Result<desk::access::Capability> panel_capability();

// EMBEDDED_ASSETS: the stub page, brotli-compressed at build time, under "/index.html".
desk::AssetStore embedded_assets();

// DEFAULT_WINDOW_ICON: the application icon at 16 x 16, raw RGBA.
desk::RgbaImage default_window_icon();

// The complete description. Runs once, on the manifest thread; fails only when the version
// text or a capability pattern does not compile.
desk::Result<desk::AppDescription> application_manifest(desk::AssetStore assets);

}  // namespace talvo
