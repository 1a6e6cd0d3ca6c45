#pragma once

// Small text helpers shared by the marker reader and the hand-off address.

#include <string_view>

namespace shared_signin::detail {

bool is_valid_utf8(std::string_view text);

// Drops Unicode White_Space characters from both ends. Text that is not valid UTF-8 is trimmed
// only up to its first invalid sequence from either end.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace shared_signin::detail
