#pragma once

// Code point classes the basic URL parser asks about, as one table so that scanning a run of
// input costs one look-up per byte. Internal to the URL module.

#include <array>
#include <cstdint>
#include <string_view>

namespace desk::url::code_points {

// Bits of kClass.
enum : std::uint16_t {
    kSlash = 1 << 0,            // U+002F (/)
    kBackslash = 1 << 1,        // U+005C (\)
    kQuestionMark = 1 << 2,     // U+003F (?)
    kNumberSign = 1 << 3,       // U+0023 (#)
    kColon = 1 << 4,            // U+003A (:)
    kAt = 1 << 5,               // U+0040 (@)
    kBracket = 1 << 6,          // U+005B ([) or U+005D (])
    kTabOrNewline = 1 << 7,     // https://infra.spec.whatwg.org/#ascii-tab-or-newline
    kSchemeCodePoint = 1 << 8,  // ASCII alphanumeric, U+002B (+), U+002D (-), U+002E (.)
    kNonAscii = 1 << 9,         // a byte of a code point above U+007F
};

constexpr std::array<std::uint16_t, 256> make_class_table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        std::uint16_t bits = 0;
        bits |= c == '/' ? kSlash : 0;
        bits |= c == '\\' ? kBackslash : 0;
        bits |= c == '?' ? kQuestionMark : 0;
        bits |= c == '#' ? kNumberSign : 0;
        bits |= c == ':' ? kColon : 0;
        bits |= c == '@' ? kAt : 0;
        bits |= (c == '[' || c == ']') ? kBracket : 0;
        bits |= (c == '\t' || c == '\n' || c == '\r') ? kTabOrNewline : 0;
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        bits |= (alphanumeric || c == '+' || c == '-' || c == '.') ? kSchemeCodePoint : 0;
        bits |= c >= 0x80 ? kNonAscii : 0;
        table[c] = bits;
    }
    return table;
}

inline constexpr std::array<std::uint16_t, 256> kClass = make_class_table();

inline std::uint16_t class_of(char c) {
    return kClass[static_cast<unsigned char>(c)];
}

// Index of the first byte of `input` at or after `from` whose class has a bit of `mask`, or
// input.size().
inline std::size_t find_class(std::string_view input, std::size_t from, std::uint16_t mask) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    const std::size_t size = input.size();
    // Four bytes per test while none of them matches.
    while (from + 4 <= size && ((kClass[bytes[from]] | kClass[bytes[from + 1]] |
                                 kClass[bytes[from + 2]] | kClass[bytes[from + 3]]) &
                                mask) == 0) {
        from += 4;
    }
    while (from < size && (kClass[bytes[from]] & mask) == 0) {
        ++from;
    }
    return from;
}

inline bool is_ascii_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_digit(int c) {
    return c >= '0' && c <= '9';
}
inline char ascii_lower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
}
inline bool is_c0_control_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// https://url.spec.whatwg.org/#windows-drive-letter
inline bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
inline bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
inline bool starts_with_windows_drive_letter(std::string_view s) {
    // 1. Its length is greater than or equal to 2.
    // 2. Its first two code points are a Windows drive letter.
    // 3. Its length is 2 or its third code point is U+002F (/), U+005C (\), U+003F (?), or
    //    U+0023 (#).
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
        return false;
    }
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

inline bool is_percent_2e(std::string_view s) {
    return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E');
}

// https://url.spec.whatwg.org/#single-dot-path-segment
inline bool is_single_dot_path_segment(std::string_view s) {
    return s == "." || is_percent_2e(s);
}

// https://url.spec.whatwg.org/#double-dot-path-segment
inline bool is_double_dot_path_segment(std::string_view s) {
    switch (s.size()) {
        case 2:
            return s == "..";
        case 4:
            return (s[0] == '.' && is_percent_2e(s.substr(1))) ||
                   (s[3] == '.' && is_percent_2e(s.substr(0, 3)));
        case 6:
            return is_percent_2e(s.substr(0, 3)) && is_percent_2e(s.substr(3));
        default:
            return false;
    }
}

}  // namespace desk::url::code_points
