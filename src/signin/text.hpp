#pragma once

// Small text helpers of the shell's sign-in: the switch value and the blank-argument tests trim
// Unicode white space, not only ASCII blanks.

#include <string_view>

namespace talvo {

bool is_valid_utf8(std::string_view text);

// Drops Unicode White_Space characters from both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

}  // namespace talvo
