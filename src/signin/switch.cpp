/*
 * Turns the text of one environment variable into the yes or no of the shared sign-in, which stays
 * on unless that text is a plain zero.
 */
#include "signin/switch.hpp"

#include <cstdlib>

#include "desk/core/text.hpp"

namespace talvo {

bool switch_value_enables(std::optional<std::string_view> value) {
    // Bytes that are not UTF-8 leave it on, so "0" followed by 0xFF does not count as zero.
    if (!value || !desk::text::is_valid_utf8(*value)) {
        return true;
    }
    return desk::text::trim_white_space(*value) != "0";
}

bool shared_signin_enabled() {
    const char* value = std::getenv("TALVO_SHARED_SIGNIN");
    return switch_value_enables(value != nullptr ? std::optional<std::string_view>(value)
                                                 : std::nullopt);
}

}  // namespace talvo
