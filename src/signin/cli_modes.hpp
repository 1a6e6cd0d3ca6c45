#pragma once

// The command-line sign-in modes. They never open a display and end the process.

#include <string>

#include "desk/core/result.hpp"
#include "shared_signin/errors.hpp"

namespace talvo {

enum class OutputStream { Out, Err };

// What a mode prints (one line, with its line feed) and its exit code.
struct CliOutput {
    OutputStream stream;
    std::string line;
    int exit_code;
};

CliOutput cli_state_output(bool signed_in);
// The sign-out's outcome: true when a record was removed.
CliOutput cli_signout_output(const desk::Result<bool, shared_signin::SigninError>& outcome);

// "--talvo-signin-state": prints the shared sign-in state and exits with code 0.
[[noreturn]] void cli_signin_state();
// "--talvo-signout": signs out everywhere; exits with 0, or 2 after printing the failure.
[[noreturn]] void cli_signout();

}  // namespace talvo
