#pragma once

// The shared sign-in switch: "TALVO_SHARED_SIGNIN" set to "0" (white space around it allowed)
// turns the shared sign-in off; anything else, or nothing, leaves it on.

#include <optional>
#include <string_view>

namespace talvo {

// The rule on the variable's value; nullopt stands for an unset variable.
bool switch_value_enables(std::optional<std::string_view> value);

// Reads the environment anew at every call, so a change made while the program runs counts.
bool shared_signin_enabled();

}  // namespace talvo
