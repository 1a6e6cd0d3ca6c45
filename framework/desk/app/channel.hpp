#pragma once

// The command channel between the page interface and the framework: a script message handler
// with reply on every window's content manager, guarded by the process's invoke key.

#include <string>
#include <string_view>

#include "desk/app/window_impl.hpp"

namespace desk::channel {

// The framework's own origin for the application's embedded pages.
inline constexpr std::string_view kLocalScheme = "desk";
inline constexpr std::string_view kLocalOrigin = "desk://localhost";
// The message handler's name (window.webkit.messageHandlers.<name>).
inline constexpr const char* kHandlerName = "desk";

// 256 bits from getrandom(2), as lower-case hex. Ends the process when the system has no
// randomness to give: a guessable key would open every command to any frame.
std::string make_invoke_key();

// Compares in time independent of where the texts differ.
bool key_matches(std::string_view expected, std::string_view given);

// The page interface script with the key and handler name filled in.
std::string page_interface_script(std::string_view invoke_key);

// Registers the handler on the window's content manager and connects it (main thread).
bool attach(Window::Impl& window);

}  // namespace desk::channel
