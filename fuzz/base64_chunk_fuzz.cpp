// Fuzzes the decoder of the base64 pieces in which a page hands down an installer.
//
// The first byte picks a mode:
// - even: the rest is the page's text as it stands, decoded by the product and by the plain
//   reference below; both must give the same bytes or both refuse;
// - odd: the rest is raw file bytes, encoded here (with blanks of a kind and spacing taken from
//   the mode byte, padded or not); decoding must give the file bytes back. Random text rarely
//   holds long runs of valid symbols, so this mode is what keeps the eight-symbol fast path busy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_text.hpp"
#include "main/update/base64_chunk.hpp"

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Collects the symbol values first (blanks skipped, "=" ends, anything else refused), then turns
// each whole group of four into three bytes and a last group of two or three into one or two.
std::optional<std::string> reference_decode(std::string_view text) {
    std::vector<unsigned> symbols;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        if (c == '=') {
            break;
        }
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos) {
            return std::nullopt;
        }
        symbols.push_back(static_cast<unsigned>(value));
    }
    std::string out;
    std::size_t i = 0;
    for (; i + 4 <= symbols.size(); i += 4) {
        const unsigned group =
            (symbols[i] << 18) | (symbols[i + 1] << 12) | (symbols[i + 2] << 6) | symbols[i + 3];
        out += static_cast<char>(group >> 16);
        out += static_cast<char>((group >> 8) & 0xFF);
        out += static_cast<char>(group & 0xFF);
    }
    const std::size_t rest = symbols.size() - i;
    if (rest >= 2) {
        out += static_cast<char>((symbols[i] << 2) | (symbols[i + 1] >> 4));
    }
    if (rest == 3) {
        out += static_cast<char>(((symbols[i + 1] & 0xF) << 4) | (symbols[i + 2] >> 2));
    }
    return out;
}

std::string reference_encode(std::string_view bytes, std::uint8_t mode) {
    static constexpr char kBlanks[] = {' ', '\t', '\n', '\r'};
    const char blank = kBlanks[(mode >> 1) & 3];
    const std::size_t spacing = (mode >> 3) & 15;  // 0: no blanks
    const bool padded = (mode & 0x80) != 0;
    std::string text;
    std::size_t since_blank = 0;
    const auto put = [&](unsigned value) {
        text += kAlphabet[value & 63];
        if (spacing != 0 && ++since_blank == spacing) {
            text += blank;
            since_blank = 0;
        }
    };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned group = (static_cast<unsigned char>(bytes[i]) << 16) |
                               (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                               static_cast<unsigned char>(bytes[i + 2]);
        put(group >> 18);
        put(group >> 12);
        put(group >> 6);
        put(group);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        put(group >> 18);
        put(group >> 12);
        if (padded) {
            text += "==";
        }
    } else if (rest == 2) {
        const unsigned group = (static_cast<unsigned char>(bytes[i]) << 16) |
                               (static_cast<unsigned char>(bytes[i + 1]) << 8);
        put(group >> 18);
        put(group >> 12);
        put(group >> 6);
        if (padded) {
            text += '=';
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    if ((mode & 1) == 0) {
        const auto decoded = talvo::decode_base64_chunk(rest);
        const auto expected = reference_decode(rest);
        if (!expected) {
            fuzz::check(!decoded, "accepted a text that the reference refuses", rest);
            fuzz::check(decoded.error().message == "bad base64", "refusal is not \"bad base64\"",
                        rest);
            return 0;
        }
        fuzz::check(decoded.has_value(), "refused a text that the reference decodes", rest);
        fuzz::check(*decoded == *expected, "decoded bytes differ from the reference", rest);
        return 0;
    }

    const std::string text = reference_encode(rest, mode);
    const auto decoded = talvo::decode_base64_chunk(text);
    fuzz::check(decoded.has_value(), "refused well-formed base64", text);
    fuzz::check(*decoded == rest, "well-formed base64 does not decode to the encoded bytes", text);
    // Whatever follows the first "=" is ignored, valid or not.
    if (text.find('=') != std::string::npos) {
        const auto with_tail = talvo::decode_base64_chunk(text + "\x80junk!");
        fuzz::check(with_tail && *with_tail == rest, "text after \"=\" changed the result", text);
    }
    return 0;
}
