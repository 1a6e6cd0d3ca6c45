#pragma once

// The own-page check and the small commands built on it, plus the command that starts a
// further instance of the program on an address of the portal's host.

#include <string>
#include <string_view>

#include "desk/app/window.hpp"
#include "desk/core/result.hpp"

namespace talvo {

// True only for the main window called from a document on an https page of the panel's host.
// The address is the calling document's own (`Invocation::document_address`), never what the
// window shows when the check runs. Never fails. Callable from any thread.
bool is_main_panel_window(const desk::Window& window, const desk::url::Url& document);

// The gate command (one body for both names): shows the own page's window.
desk::Result<void> talvo_gate_open(const desk::Window& window, const desk::url::Url& document);
inline desk::Result<void> talvo_gate_show(const desk::Window& window,
                                          const desk::url::Url& document) {
    return talvo_gate_open(window, document);
}

desk::Result<void> talvo_app_ready(const desk::Window& window, const desk::url::Url& document);

// Starts a new process of this program with the normalised address as its one argument; does
// not wait for it.
desk::Result<void> talvo_open_app_window(std::string_view url);

}  // namespace talvo
