/*
 * Decodes UTF-8 strictly, one sequence at a time, to check whole strings and to cut Unicode white
 * space from their ends. Both public functions walk from the front and step by the decoded length,
 * so they go from one sequence start to the next. They differ on bad bytes: the check fails, while
 * trimming keeps everything from there on. Trimming returns a view into the caller's text, which
 * must outlive it.
 */
#include "signin/text.hpp"

#include <cstdint>
#include <optional>

namespace talvo {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// One UTF-8 sequence at `at`: shortest form only, no surrogates, at most U+10FFFF.
std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    // Read before any length check, so `at` must be below text.size(); both callers' loops see to
    // that.
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return Decoded{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // Stops before bytes past the end are read: a lone 0xE3 announces 3 bytes but has only 1.
    if (at + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each further byte adds 6 bits: E3 80 80 goes from 0x3 to 0xC0 to 0x3000.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // `minimum` catches overlong forms: C0 80 has length 2 but decodes to 0, below 0x80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{value, length};
}

// The White_Space property of the Unicode Character Database.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = decode_at(text, at);
        if (!decoded) {
            return false;
        }
        at += decoded->length;
    }
    return true;
}

std::string_view trim_white_space(std::string_view text) {
    // Walk forward once, remembering where the last character that is not white space ends.
    std::size_t first = text.size();
    // For "\t0\r\n", `first` becomes 1 and `end` 2, which leaves "0". White space between other
    // characters stays, as a later character moves `end` past it.
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = decode_at(text, at);
        if (!decoded) {
            // Not UTF-8 from here on: keep the rest as it is.
            if (first == text.size()) {
                first = at;
            }
            end = text.size();
            break;
        }
        if (!is_white_space(decoded->code_point)) {
            if (first == text.size()) {
                first = at;
            }
            end = at + decoded->length;
        }
        at += decoded->length;
    }
    // Empty or all-blank text leaves `first` at the text's size and `end` at 0, so the subtraction
    // below must not be reached.
    if (first >= end) {
        return text.substr(0, 0);
    }
    return text.substr(first, end - first);
}

}  // namespace talvo
