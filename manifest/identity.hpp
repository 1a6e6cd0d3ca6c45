#pragma once

// Who the application is: the fixed identity values of its description.

#include <array>
#include <string_view>

namespace talvo {

inline constexpr std::string_view PRODUCT_NAME = "Talvo-skyfold";
inline constexpr std::string_view APP_VERSION = "1.0.0";
// Reverse-domain form: top-level label, maker word, "desktop", product slug. The maker word is
// also the publisher key of the boot-language lookup, since the description names no publisher.
inline constexpr std::string_view APP_IDENTIFIER = "ir.talvo.desktop.skyfold";

// Relative to the project's top folder.
inline constexpr std::array<std::string_view, 5> BUNDLE_ICONS{
    "desktop-icons/32x32.png", "desktop-icons/128x128.png", "desktop-icons/128x128@2x.png",
    "desktop-icons/icon.png",  "desktop-icons/icon.ico",
};

}  // namespace talvo
