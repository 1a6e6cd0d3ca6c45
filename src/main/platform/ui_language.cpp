#include "main/platform/ui_language.hpp"

#include <cstdlib>
#include <string>

namespace talvo::platform {

std::uint16_t language_id_for_locale(std::string_view locale) {
    // "fa_IR.UTF-8@modifier": the language code ends at the first '_', '.' or '@'.
    const auto end = locale.find_first_of("_.@");
    const std::string_view code = locale.substr(0, end);
    if (code == "fa") {
        return 0x0429;
    }
    if (code == "en") {
        return 0x0409;
    }
    if (code == "ar") {
        return 0x0401;
    }
    return 0;
}

std::uint16_t user_default_ui_language() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return language_id_for_locale(value);
        }
    }
    return 0;
}

}  // namespace talvo::platform
