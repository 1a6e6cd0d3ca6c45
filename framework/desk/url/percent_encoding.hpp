#pragma once

// Percent-encoding and -decoding (https://url.spec.whatwg.org/#percent-encoded-bytes).
// The parser works on UTF-8 bytes: every byte of a non-ASCII code point is above U+007E and so in
// every encode set, which makes encoding byte by byte the same as encoding code point by code
// point.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "desk/url/url.hpp"

namespace desk::url {

namespace detail {

constexpr std::uint8_t set_bit(EncodeSet set) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set));
}

// One bit per encode set for each byte value; each set is a superset of the one it builds on.
constexpr std::array<std::uint8_t, 256> make_encode_set_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        // https://url.spec.whatwg.org/#c0-control-percent-encode-set
        const bool c0_control = c <= 0x1F || c > 0x7E;
        // https://url.spec.whatwg.org/#fragment-percent-encode-set
        const bool fragment =
            c0_control || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        // https://url.spec.whatwg.org/#query-percent-encode-set
        const bool query = c0_control || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        // https://url.spec.whatwg.org/#special-query-percent-encode-set
        const bool special_query = query || c == '\'';
        // https://url.spec.whatwg.org/#path-percent-encode-set
        const bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
        // https://url.spec.whatwg.org/#userinfo-percent-encode-set
        const bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                              (c >= '[' && c <= '^') || c == '|';
        // https://url.spec.whatwg.org/#component-percent-encode-set
        const bool component = userinfo || (c >= '$' && c <= '&') || c == '+' || c == ',';
        // https://url.spec.whatwg.org/#application-x-www-form-urlencoded-percent-encode-set
        const bool form = component || c == '!' || (c >= '\'' && c <= ')') || c == '~';
        std::uint8_t bits = 0;
        bits |= c0_control ? set_bit(EncodeSet::C0Control) : 0;
        bits |= fragment ? set_bit(EncodeSet::Fragment) : 0;
        bits |= query ? set_bit(EncodeSet::Query) : 0;
        bits |= special_query ? set_bit(EncodeSet::SpecialQuery) : 0;
        bits |= path ? set_bit(EncodeSet::Path) : 0;
        bits |= userinfo ? set_bit(EncodeSet::Userinfo) : 0;
        bits |= component ? set_bit(EncodeSet::Component) : 0;
        bits |= form ? set_bit(EncodeSet::FormUrlencoded) : 0;
        table[c] = bits;
    }
    return table;
}

inline constexpr std::array<std::uint8_t, 256> kEncodeSetTable = make_encode_set_table();

}  // namespace detail

constexpr bool in_encode_set(unsigned char byte, EncodeSet set) {
    return (detail::kEncodeSetTable[byte] & detail::set_bit(set)) != 0;
}

// https://url.spec.whatwg.org/#percent-encode
inline void append_percent_encoded_byte(std::string& output, unsigned char byte) {
    constexpr char kHex[] = "0123456789ABCDEF";
    const char encoded[3] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    output.append(encoded, 3);
}

// Appends `byte`, percent-encoded when it is in `set`.
inline void append_encoded(std::string& output, unsigned char byte, EncodeSet set) {
    if (in_encode_set(byte, set)) {
        append_percent_encoded_byte(output, byte);
    } else {
        output.push_back(static_cast<char>(byte));
    }
}

// Appends every byte of `input`, percent-encoding those in `set` (input must be UTF-8).
void append_encoded(std::string& output, std::string_view input, EncodeSet set);

// https://url.spec.whatwg.org/#percent-decode (bytes in, bytes out).
std::string percent_decode(std::string_view input);

}  // namespace desk::url
