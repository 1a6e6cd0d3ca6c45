#include "desk/url/percent_encoding.hpp"

#include "desk/core/text.hpp"
#include "desk/url/utf8.hpp"

namespace desk::url {

namespace {

int hex_value(unsigned char c) {
    return text::hex_digit_value(char(c)) ? int(*text::hex_digit_value(char(c))) : -1;
}

}  // namespace

void append_encoded(std::string& output, std::string_view input, EncodeSet set) {
    // Copy runs of bytes that stay as they are in one go; most input needs no encoding.
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto byte = static_cast<unsigned char>(input[i]);
        if (in_encode_set(byte, set)) {
            output.append(input.data() + run_start, i - run_start);
            append_percent_encoded_byte(output, byte);
            run_start = i + 1;
        }
    }
    output.append(input.data() + run_start, input.size() - run_start);
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input) {
    // 1. Let output be an empty byte sequence.
    std::string output;
    output.reserve(input.size());
    // 2. For each byte byte in input:
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto byte = static_cast<unsigned char>(input[i]);
        // 1. If byte is not 0x25 (%), then append byte to output.
        // 2. Otherwise, if byte is 0x25 (%) and the next two bytes after byte in input are not
        //    in the ranges 0x30 to 0x39, 0x41 to 0x46, and 0x61 to 0x66, append byte to output.
        if (byte != '%' || i + 2 >= input.size() ||
            hex_value(static_cast<unsigned char>(input[i + 1])) < 0 ||
            hex_value(static_cast<unsigned char>(input[i + 2])) < 0) {
            output.push_back(static_cast<char>(byte));
            continue;
        }
        // 3. Otherwise: let bytePoint be the two bytes after byte, decoded as hexadecimal; append
        //    it to output and skip the next two bytes.
        output.push_back(
            static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                              hex_value(static_cast<unsigned char>(input[i + 2]))));
        i += 2;
    }
    // 3. Return output.
    return output;
}

// https://url.spec.whatwg.org/#string-utf-8-percent-encode
std::string utf8_percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
    // Text that is not valid UTF-8 is read with U+FFFD replacement, as everywhere in the parser.
    std::string repaired;
    if (!text::is_valid_utf8(input)) {
        repaired = utf8_decode_without_bom(input);
        input = repaired;
    }
    std::string output;
    output.reserve(input.size());
    // For each code point: percent-encode after encoding it as UTF-8 (with spaceAsPlus, U+0020
    // becomes "+").
    for (const char ch : input) {
        const auto byte = static_cast<unsigned char>(ch);
        if (space_as_plus && byte == ' ') {
            output.push_back('+');
        } else {
            append_encoded(output, byte, set);
        }
    }
    return output;
}

}  // namespace desk::url
