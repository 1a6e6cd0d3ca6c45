#pragma once

// Text helpers every module shares: UTF-8 checks and repair, Unicode white space and hex
// digits. UTF-8 here is the strict form (https://www.rfc-editor.org/rfc/rfc3629): shortest
// sequences only, no surrogates, nothing above U+10FFFF. ICU does the decoding.

#include <optional>
#include <string>
#include <string_view>

namespace desk::text {

bool is_valid_utf8(std::string_view text);

// The text with each ill-formed sequence (its maximal subpart, as the Encoding Standard's
// decoder takes it) replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// Drops White_Space characters from both ends; from either end, trimming stops at the first
// sequence that is not UTF-8.
std::string_view trim_white_space(std::string_view text);

// True for text made only of White_Space characters (and for the empty text); bytes that are
// not UTF-8 are text, never white space.
bool is_blank(std::string_view text);

// 0-9, a-f, A-F.
constexpr bool is_ascii_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of an ASCII hex digit, or nothing for another character.
constexpr std::optional<unsigned> hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return unsigned(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return unsigned(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return unsigned(c - 'A' + 10);
    }
    return std::nullopt;
}

}  // namespace desk::text
