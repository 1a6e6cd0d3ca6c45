#pragma once

namespace talvo {

// "--talvo-signin-state": prints the shared sign-in state and exits with code 0.
[[noreturn]] void cli_signin_state();
// "--talvo-signout": signs out everywhere; exits with 0, or 2 after printing the failure.
[[noreturn]] void cli_signout();

}  // namespace talvo
