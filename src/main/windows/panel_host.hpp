#pragma once

// The panel address's host as the reference of every same-host decision of the shell: the own
// page check and the addresses that further windows and further program instances may open.

#include <string_view>

#include "desk/core/result.hpp"
#include "desk/url/url.hpp"

namespace talvo {

enum class HostRefusal {
    NoPanelAddress,  // the built-in address itself does not parse
    BadAddress,      // the given text is no address
    ForeignHost,     // not https, no host, or another host
};

// The given address, parsed and normalised, when it is https on the panel's host (port, user
// information, path, query and fragment are not compared).
desk::Result<desk::url::Url, HostRefusal> parse_panel_host_address(std::string_view text);

// The own-page rule on a window's label and the calling document's address: label "main", an
// https address, and the panel's host.
bool is_own_panel_page(std::string_view label, const desk::url::Url& address);
bool is_own_panel_page(std::string_view label, std::string_view address);

// The built-in panel address as the URL parser normalises it.
desk::Result<desk::url::Url, HostRefusal> normalised_panel_address();

}  // namespace talvo
