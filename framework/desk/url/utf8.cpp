/*
 * Turns arbitrary bytes into well-formed UTF-8 in a single forward pass. A lead byte sets how many
 * continuation bytes must follow and which range the first of them may take; each continuation
 * byte then adds six bits to the code point. A completed sequence is encoded again by the helper,
 * and a broken one leaves a single replacement character, so bad input gives no error to the
 * caller.
 */
#include "desk/url/utf8.hpp"

#include <cstdint>

namespace desk::url {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Expects a Unicode scalar value and does not check for surrogates or values above 0x10FFFF; the
// decoder's boundaries keep those out. For example 0x20AC takes the three-byte branch and gives E2
// 82 AC.
void append_code_point(std::string& output, std::uint32_t code_point) {
    if (code_point < 0x80) {
        output.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        output.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        output.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        output.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        output.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        output.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

}  // namespace

// https://encoding.spec.whatwg.org/#utf-8-decoder
std::string utf8_decode_without_bom(std::string_view input) {
    std::string output;
    // This is a starting size, not a limit: a lone bad byte grows to three bytes, and the string
    // then reallocates as needed.
    output.reserve(input.size() + input.size() / 2);
    std::uint32_t code_point = 0;
    int bytes_seen = 0;
    int bytes_needed = 0;
    unsigned char lower_boundary = 0x80;
    unsigned char upper_boundary = 0xBF;
    std::size_t i = 0;
    while (i < input.size()) {
        const auto byte = static_cast<unsigned char>(input[i]);
        // 3. If UTF-8 bytes needed is 0, then:
        if (bytes_needed == 0) {
            ++i;
            if (byte <= 0x7F) {
                output.push_back(static_cast<char>(byte));
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                bytes_needed = 1;
                code_point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                if (byte == 0xE0) {
                    // A smaller second byte would be an overlong form: E0 9F BF would give 0x7FF,
                    // which fits in two bytes.
                    lower_boundary = 0xA0;
                }
                if (byte == 0xED) {
                    // ED A0 80 would give 0xD800, the first surrogate.
                    upper_boundary = 0x9F;
                }
                bytes_needed = 2;
                code_point = byte & 0xF;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                if (byte == 0xF0) {
                    // F0 8F BF BF would give 0xFFFF, which fits in three bytes.
                    lower_boundary = 0x90;
                }
                if (byte == 0xF4) {
                    // F4 90 80 80 would give 0x110000, just past the last code point.
                    upper_boundary = 0x8F;
                }
                bytes_needed = 3;
                code_point = byte & 0x7;
            } else {
                output.append(kReplacementCharacter);
            }
            continue;
        }
        // 4. If byte is not in the range lower boundary to upper boundary, then reset, prepend
        //    byte to the stream (it is read again) and return an error.
        if (byte < lower_boundary || byte > upper_boundary) {
            // The index stays put, so the next turn reads this byte as a lead: E2 82 41 gives
            // U+FFFD and then "A".
            code_point = 0;
            bytes_needed = 0;
            bytes_seen = 0;
            lower_boundary = 0x80;
            upper_boundary = 0xBF;
            output.append(kReplacementCharacter);
            continue;
        }
        // 5.-9. Take the continuation byte; a complete sequence gives its code point.
        ++i;
        // The narrowed range holds for the first continuation byte only.
        lower_boundary = 0x80;
        upper_boundary = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
        ++bytes_seen;
        if (bytes_seen == bytes_needed) {
            append_code_point(output, code_point);
            code_point = 0;
            bytes_needed = 0;
            bytes_seen = 0;
        }
    }
    // End of queue with a sequence still open: an error.
    if (bytes_needed != 0) {
        // However many bytes the cut-off sequence had, it gives one replacement character.
        output.append(kReplacementCharacter);
    }
    return output;
}

}  // namespace desk::url
