#include "desk/core/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace desk::text {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// ICU takes 32-bit offsets; longer text is walked in pieces that end between characters.
constexpr std::size_t kMaxPiece = std::size_t(std::numeric_limits<std::int32_t>::max()) - 4;

const std::uint8_t* bytes_of(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Calls `each(start, end, code_point)` for every sequence in order; code_point is negative for
// an ill-formed one. Stops early when `each` gives false.
template <class Each>
void for_each_sequence(std::string_view text, Each&& each) {
    std::size_t base = 0;
    while (base < text.size()) {
        const std::size_t piece = std::min(text.size() - base, kMaxPiece);
        const std::uint8_t* bytes = bytes_of(text) + base;
        const auto length = static_cast<std::int32_t>(piece);
        std::int32_t offset = 0;
        while (offset < length) {
            // A sequence cut by the piece's end is read whole by the next piece.
            if (piece < text.size() - base && length - offset < 4) {
                break;
            }
            const std::int32_t start = offset;
            UChar32 c = 0;
            U8_NEXT(bytes, offset, length, c);
            if (!each(base + std::size_t(start), base + std::size_t(offset), c)) {
                return;
            }
        }
        base += std::size_t(offset);
    }
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    // Most text is ASCII, which needs no decoding: eight bytes at a time while no high bit is
    // set.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::size_t ascii = 0;
    for (std::uint64_t block = 0; ascii + 8 <= text.size(); ascii += 8) {
        std::memcpy(&block, text.data() + ascii, 8);
        if ((block & kHighBits) != 0) {
            break;
        }
    }
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) {
        ++ascii;
    }
    bool valid = true;
    for_each_sequence(text.substr(ascii), [&](std::size_t, std::size_t, UChar32 c) {
        valid = c >= 0;
        return valid;
    });
    return valid;
}

std::string to_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_sequence(text, [&](std::size_t start, std::size_t end, UChar32 c) {
        if (c < 0) {
            out.append(kReplacementCharacter);
        } else {
            out.append(text.substr(start, end - start));
        }
        return true;
    });
    return out;
}

bool is_white_space(char32_t c) {
    return c <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view trim_white_space(std::string_view text) {
    if (text.size() > kMaxPiece) {
        return text;  // no such argument or file is ever this long
    }
    const std::uint8_t* bytes = bytes_of(text);
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(std::size_t(begin), std::size_t(end - begin));
}

bool is_blank(std::string_view text) {
    bool blank = true;
    for_each_sequence(text, [&](std::size_t, std::size_t, UChar32 c) {
        blank = c >= 0 && u_isUWhiteSpace(c);
        return blank;
    });
    return blank;
}

}  // namespace desk::text
