#pragma once

// The built-in panel address and the start-up record handed to the set-up hook.

#include <string>
#include <string_view>

#include "manifest/identity.hpp"
#include "talvo/build_config.hpp"

namespace talvo {

// The panel's https address on the portal. Its host, as the URL parser normalises it, is the
// reference of every same-host check of the shell.
inline const std::string PANEL_ADDRESS =
    std::string("https://") + build::kPortalHost + "/app/skyfold?standalone=1&sv=1.0.0.2";

// What main hands to the set-up hook.
struct BootCapture {
    std::string title;
    std::string start_address;
};

}  // namespace talvo
