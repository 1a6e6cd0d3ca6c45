#pragma once

// The user-interface language as a Windows language identifier (LANGID). Windows asks
// GetUserDefaultUILanguage; elsewhere the locale environment stands in for it, so that the
// shell's title rule reads the same on every platform.

#include <cstdint>
#include <string_view>

namespace talvo::platform {

// On Linux: the first non-empty of LC_ALL, LC_MESSAGES and LANG; its language code ("fa" of
// "fa_IR.UTF-8") gives 0x0429 for "fa", 0x0409 for "en", 0x0401 for "ar", and 0 (neutral) for
// anything else.
std::uint16_t user_default_ui_language();

// The same mapping from one locale name, for tests.
std::uint16_t language_id_for_locale(std::string_view locale);

}  // namespace talvo::platform
