// Placeholders until the shared sign-in is wired into the shell: the start-up decision keeps the
// start address and the watch installs nothing.
#include <cstdio>
#include <cstdlib>

#include "signin/cli_modes.hpp"
#include "signin/startup_decision.hpp"
#include "signin/watch.hpp"

namespace talvo {

std::string decide_start_address(const std::string& start_address) { return start_address; }

desk::Result<void> install_signout_watch(const desk::Window&, const std::string&) { return {}; }

void cli_signin_state() {
    std::puts("shared sign-in: signed out");
    std::exit(0);
}

void cli_signout() {
    std::fputs("shared sign-in: sign-out failed (unavailable)\n", stderr);
    std::exit(2);
}

}  // namespace talvo
