/*
 * Runs page commands only after the calling document or the wanted address has been matched
 * against the built-in panel address. The gate and ready commands share one check on window label
 * and document, while opening a further instance judges only the address and then starts this same
 * executable with it. A refusal comes back as an error text.
 */
#include "main/windows/own_page.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "main/process/child_process.hpp"
#include "main/windows/panel_host.hpp"

namespace talvo {
namespace {

desk::Result<std::string> own_executable() {
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length < 0) {
        return desk::fail(std::strerror(errno));
    }
    // readlink writes no terminating zero, so the returned length alone marks where the path ends.
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

bool is_main_panel_window(const desk::Window& window, const desk::url::Url& document) {
    return is_own_panel_page(window.label(), document);
}

desk::Result<void> talvo_gate_open(const desk::Window& window, const desk::url::Url& document) {
    if (!is_main_panel_window(window, document)) {
        return desk::fail("gate: not the application's own page");
    }
    return window.show();
}

// Gives only the verdict of the page check; unlike talvo_gate_open it leaves the window as it is.
desk::Result<void> talvo_app_ready(const desk::Window& window, const desk::url::Url& document) {
    if (!is_main_panel_window(window, document)) {
        return desk::fail("ready: not the application's own page");
    }
    return {};
}

desk::Result<void> talvo_open_app_window(std::string_view url) {
    auto address = parse_panel_host_address(url);
    if (!address) {
        switch (address.error()) {
            case HostRefusal::NoPanelAddress:
                return desk::fail("talvo_open_app_window: no panel address");
            case HostRefusal::BadAddress:
                return desk::fail("bad address");
            // Leaves for the return below the switch, so a value without a case also ends in a
            // refusal.
            case HostRefusal::ForeignHost:
                break;
        }
        return desk::fail("foreign host refused");
    }
    DESK_TRY(executable, own_executable());
    // The normalised form, never the page's own text, becomes the new start address.
    DESK_TRY(child,
             start_child(ChildCommand{.program = executable, .arguments = {address->href()}}));
    child.release();
    return {};
}

}  // namespace talvo
