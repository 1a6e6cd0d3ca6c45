#pragma once

// The boot language: the language the installer recorded, read from its registry value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/app/app.hpp"

namespace talvo {

// "fa", "en", "ar" or "" for a Windows language identifier (its primary-language part counts).
std::string boot_language_for_language_id(unsigned long language_id);

// The number that ends "reg"'s output: the last non-empty piece after splitting at Unicode white
// space, read as an unsigned 32-bit decimal with at most one leading "+". std::nullopt when the
// output holds no such number.
std::optional<unsigned long> installer_language_number(std::string_view reg_output);

// The registry key candidates: the publisher when there is one, then the identifier's second
// dot-separated label; each followed by a backslash and the product name.
std::vector<std::string> boot_language_keys(const desk::AppDescription& description);

std::string read_boot_language(const desk::AppDescription& description);

}  // namespace talvo
