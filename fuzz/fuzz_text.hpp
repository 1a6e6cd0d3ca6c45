#pragma once

// Small reference helpers for the fuzz targets of the shell's text parsers. They are written
// from the Unicode tables, not with ICU, so that a target compares the product's ICU-based code
// against a second, independent reading of the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Prints what went wrong and the input (escaped), then aborts so that libFuzzer keeps the input.
[[noreturn]] inline void fail(std::string_view what, std::string_view input) {
    std::fprintf(stderr, "property broken: %.*s\ninput (%zu bytes): \"",
                 static_cast<int>(what.size()), what.data(), input.size());
    for (const char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            std::fputc(byte, stderr);
        } else {
            std::fprintf(stderr, "\\x%02X", byte);
        }
    }
    std::fputs("\"\n", stderr);
    std::abort();
}

inline void check(bool holds, std::string_view what, std::string_view input) {
    if (!holds) {
        fail(what, input);
    }
}

// One step of UTF-8 decoding at `position`. An ill-formed sequence is one maximal subpart (the
// longest prefix of a well-formed sequence, at least one byte), the unit that is replaced by one
// U+FFFD under the Unicode "best practice" that ICU's U8_NEXT follows.
struct Decoded {
    bool valid = false;
    char32_t code_point = 0;
    std::size_t length = 1;
};

inline Decoded decode_one(std::string_view text, std::size_t position) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(position);
    if (lead < 0x80) {
        return {true, lead, 1};
    }
    // Table 3-7 of the Unicode Standard: the allowed range of the second byte depends on the
    // lead byte; every later byte is 80..BF.
    std::size_t needed = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) {
            second_low = 0xA0;
        } else if (lead == 0xED) {
            second_high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        value = lead & 0x07;
        if (lead == 0xF0) {
            second_low = 0x90;
        } else if (lead == 0xF4) {
            second_high = 0x8F;
        }
    } else {
        return {false, 0, 1};
    }
    std::size_t length = 1;
    for (std::size_t i = 0; i < needed; ++i) {
        if (position + length >= text.size()) {
            return {false, 0, length};
        }
        const unsigned char next = at(position + length);
        const unsigned char low = i == 0 ? second_low : 0x80;
        const unsigned char high = i == 0 ? second_high : 0xBF;
        if (next < low || next > high) {
            return {false, 0, length};
        }
        value = (value << 6) | (next & 0x3F);
        ++length;
    }
    return {true, value, length};
}

inline bool is_valid_utf8(std::string_view text) {
    for (std::size_t position = 0; position < text.size();) {
        const Decoded decoded = decode_one(text, position);
        if (!decoded.valid) {
            return false;
        }
        position += decoded.length;
    }
    return true;
}

inline void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// The Unicode White_Space property (PropList.txt); it has not changed since Unicode 6.3.
inline bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

inline bool is_ascii_digits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace fuzz
