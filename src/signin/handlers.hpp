#pragma once

// The sign-in commands as bodies for the shell's dispatcher, and what the shell gives them: the
// own-page check and the panel address belong to the shell, so the sign-in side receives them
// instead of reaching into it.

#include <functional>
#include <string>

#include "desk/app/invocation.hpp"
#include "desk/app/window.hpp"
#include "desk/url/url.hpp"

namespace talvo {

// A command body that takes its own arguments from the invocation and answers it.
using SigninCommand = std::function<void(const desk::Invocation&)>;

// `state` runs inline on the main thread; the other four run as tasks (and hand their storage
// and network work to the blocking pool). A command whose body is not set is not handled: the
// framework answers it as not found.
struct SigninHandlers {
    SigninCommand state;
    SigninCommand mint;
    SigninCommand share;
    SigninCommand forget;
    SigninCommand forget_here;
};

struct ShellForSignin {
    // True only for the main window whose calling document is the panel's own page; callable
    // from any thread.
    std::function<bool(const desk::Window&, const desk::url::Url& document)> is_own_page;
    // The built-in panel address, where `talvo_signin_forget_here` sends the window.
    std::string panel_address;
};

}  // namespace talvo
