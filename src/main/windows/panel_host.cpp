/*
 * Decides whether an address belongs to the panel by parsing both it and the built-in address and
 * comparing scheme and host. Both sides go through the same parser, so the comparisons work on its
 * normalised hosts and do no case folding of their own.
 */
#include "main/windows/panel_host.hpp"

#include "main/panel.hpp"

namespace talvo {

desk::Result<desk::url::Url, HostRefusal> normalised_panel_address() {
    auto panel = desk::url::parse(PANEL_ADDRESS);
    if (!panel) {
        return desk::unexpected(HostRefusal::NoPanelAddress);
    }
    return *std::move(panel);
}

desk::Result<desk::url::Url, HostRefusal> parse_panel_host_address(std::string_view text) {
    auto panel = normalised_panel_address();
    // Checked before the given text is parsed, so NoPanelAddress wins over BadAddress when both
    // would fail.
    if (!panel) {
        return panel;
    }
    auto address = desk::url::parse(text);
    if (!address) {
        return desk::unexpected(HostRefusal::BadAddress);
    }
    if (address->scheme != "https" || !address->host || address->host != panel->host) {
        return desk::unexpected(HostRefusal::ForeignHost);
    }
    return *std::move(address);
}

bool is_own_panel_page(std::string_view label, const desk::url::Url& address) {
    // The built-in address is parsed once; it never changes.
    static const auto panel = normalised_panel_address();
    // A failed parse is kept in the static as well, so every later call then answers false.
    if (!panel) {
        return false;
    }
    if (address.scheme != "https") {
        return false;
    }
    // Serialised hosts, byte for byte; two hostless addresses would pass, but https has one.
    if (address.host != panel->host) {
        return false;
    }
    return label == "main";
}

bool is_own_panel_page(std::string_view label, std::string_view address) {
    auto current = desk::url::parse(address);
    return current && is_own_panel_page(label, *current);
}

}  // namespace talvo
