#pragma once

// The program's start-up: command-line sign-in modes, environment defaults, the start address,
// the window title, and the framework with the shell's dispatcher and set-up hook.

#include <string>
#include <string_view>
#include <vector>

namespace talvo {

// Which command-line sign-in mode the arguments select (every argument is looked at, the program
// path included; the status mode wins over the sign-out mode).
enum class SigninMode { None, State, Signout };
SigninMode signin_mode(const std::vector<std::string>& args);

// The start address: the first argument after the program path when it parses as https on the
// panel's host (kept exactly as written), else the built-in panel address.
std::string settle_start_address(const std::vector<std::string>& args);

// "اسکایفولد" on a Persian user interface, else "Skyfold".
std::string window_title();

// Sets an environment variable to "1"; false when the system refuses.
bool set_env_one(const char* name);

// The program's main function; never returns.
[[noreturn]] void shell_main(int argc, char** argv);

}  // namespace talvo
