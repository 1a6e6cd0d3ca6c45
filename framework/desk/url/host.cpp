#include "desk/url/host.hpp"

#include <utility>

#include "desk/core/text.hpp"
#include "desk/url/percent_encoding.hpp"
#include "desk/url/url.hpp"
#include "desk/url/utf8.hpp"

namespace desk::url {

namespace {

bool is_ascii_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

unsigned char ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

// Numbers larger than any IPv4 address are all failures alike; saturating here keeps the
// arithmetic defined for arbitrarily long digit strings.
constexpr std::uint64_t kIPv4NumberCap = std::uint64_t{1} << 40;

struct IPv4Number {
    std::uint64_t value;
    bool validation_error;
};

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<IPv4Number> ipv4_number_parse(std::string_view input) {
    // 1. If input is the empty string, then return failure.
    if (input.empty()) {
        return std::nullopt;
    }
    // 2. Let validationError be false.
    bool validation_error = false;
    // 3. Let R be 10.
    unsigned radix = 10;
    // 4. If input contains at least two code points and the first two code points are either
    //    "0X" or "0x", then: set validationError to true, remove the first two code points from
    //    input, and set R to 16.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        validation_error = true;
        input.remove_prefix(2);
        radix = 16;
    }
    // 5. Otherwise, if input contains at least two code points and the first code point is U+0030
    //    (0), then: set validationError to true, remove the first code point, and set R to 8.
    else if (input.size() >= 2 && input[0] == '0') {
        validation_error = true;
        input.remove_prefix(1);
        radix = 8;
    }
    // 6. If input is the empty string, then return (0, true).
    if (input.empty()) {
        return IPv4Number{0, true};
    }
    // 7. If input contains a code point that is not a radix-R digit, then return failure.
    // 8. Let output be the mathematical integer value that is represented by input in radix-R
    //    notation, using ASCII hex digits for digits with values 0 through 15.
    std::uint64_t output = 0;
    for (const char ch : input) {
        const auto c = static_cast<unsigned char>(ch);
        unsigned digit = 0;
        if (radix == 16 && text::is_ascii_hex_digit(char(c))) {
            digit = *text::hex_digit_value(char(c));
        } else if (radix == 10 && is_ascii_digit(c)) {
            digit = c - '0';
        } else if (radix == 8 && c >= '0' && c <= '7') {
            digit = c - '0';
        } else {
            return std::nullopt;
        }
        output = output * radix + digit;
        if (output > kIPv4NumberCap) {
            output = kIPv4NumberCap;
        }
    }
    // 9. Return (output, validationError).
    return IPv4Number{output, validation_error};
}

// Strictly splits on '.', into at most `limit` + 1 parts (the caller rejects more than `limit`).
std::size_t split_on_dots(std::string_view input, std::string_view* parts, std::size_t limit) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        if (count == limit) {
            parts[count++] = input.substr(start);
            return count;
        }
        if (dot == std::string_view::npos) {
            parts[count++] = input.substr(start);
            return count;
        }
        parts[count++] = input.substr(start, dot - start);
        start = dot + 1;
    }
}

}  // namespace

// https://url.spec.whatwg.org/#forbidden-host-code-point
constexpr bool forbidden_host_code_point(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_host_code_point(unsigned char c) {
    return forbidden_host_code_point(c);
}

// https://url.spec.whatwg.org/#forbidden-domain-code-point
bool is_forbidden_domain_code_point(unsigned char c) {
    static constexpr auto kTable = [] {
        std::array<bool, 256> table{};
        for (unsigned i = 0; i < 256; ++i) {
            const auto b = static_cast<unsigned char>(i);
            table[i] = forbidden_host_code_point(b) || b <= 0x1F || b == '%' || b == 0x7F;
        }
        return table;
    }();
    return kTable[c];
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then: if parts's size is 1, return
    //    false; remove the last item from parts.
    if (!input.empty() && input.back() == '.') {
        if (input.size() == 1) {
            return false;
        }
        input.remove_suffix(1);
    }
    // Quick answer for the usual name: a last part ending in a letter other than a hex digit or
    // 'x' is no number (step 5's forms end in a hex digit or in "0x").
    if (!input.empty()) {
        const auto tail = static_cast<unsigned char>(input.back());
        if (!text::is_ascii_hex_digit(char(tail)) && tail != 'x' && tail != 'X') {
            return false;
        }
    }
    // 3. Let last be the last item in parts.
    const std::size_t dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    // 4. If last is non-empty and contains only ASCII digits, then return true.
    if (!last.empty()) {
        bool all_digits = true;
        for (const char ch : last) {
            if (!is_ascii_digit(static_cast<unsigned char>(ch))) {
                all_digits = false;
                break;
            }
        }
        if (all_digits) {
            return true;
        }
    }
    // 5. If parsing last as an IPv4 number does not return failure, then return true.
    if (ipv4_number_parse(last).has_value()) {
        return true;
    }
    // 6. Return false.
    return false;
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<IPv4Address> ipv4_parse(std::string_view input) {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    std::string_view parts[6];
    std::size_t part_count = split_on_dots(input, parts, 5);
    // 2. If the last item in parts is the empty string, then: IPv4-empty-part validation error;
    //    if parts's size is greater than 1, then remove the last item from parts.
    if (parts[part_count - 1].empty() && part_count > 1) {
        --part_count;
    }
    // 3. If parts's size is greater than 4, IPv4-too-many-parts validation error, return failure.
    if (part_count > 4) {
        return std::nullopt;
    }
    // 4. Let numbers be an empty list.
    std::uint64_t numbers[4];
    // 5. For each part of parts: let result be the result of parsing part; if result is failure,
    //    IPv4-non-numeric-part validation error, return failure; append result[0] to numbers.
    for (std::size_t i = 0; i < part_count; ++i) {
        const auto result = ipv4_number_parse(parts[i]);
        if (!result) {
            return std::nullopt;
        }
        numbers[i] = result->value;
    }
    // 6. If any item in numbers is greater than 255, IPv4-out-of-range-part validation error.
    // 7. If any but the last item in numbers is greater than 255, then return failure.
    for (std::size_t i = 0; i + 1 < part_count; ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    // 8. If the last item in numbers is greater than or equal to 256^(5 − numbers's size), then
    //    return failure.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - part_count));
    if (numbers[part_count - 1] >= limit) {
        return std::nullopt;
    }
    // 9. Let ipv4 be the last item in numbers.
    std::uint64_t ipv4 = numbers[part_count - 1];
    // 10. Remove the last item from numbers.
    // 11. Let counter be 0.
    // 12. For each n of numbers: increment ipv4 by n × 256^(3 − counter); increment counter by 1.
    for (std::size_t counter = 0; counter + 1 < part_count; ++counter) {
        ipv4 += numbers[counter] << (8 * (3 - counter));
    }
    // 13. Return ipv4.
    return static_cast<IPv4Address>(ipv4);
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::optional<IPv6Address> ipv6_parse(std::string_view input) {
    const std::size_t size = input.size();
    auto at = [&](std::size_t index) -> int {
        return index < size ? static_cast<unsigned char>(input[index]) : -1;
    };
    // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
    IPv6Address address{};
    // 2. Let pieceIndex be 0.
    std::size_t piece_index = 0;
    // 3. Let compress be null.
    std::optional<std::size_t> compress;
    // 4. Let pointer be a pointer for input.
    std::size_t pointer = 0;
    // 5. If c is U+003A (:), then:
    if (at(pointer) == ':') {
        // 1. If remaining does not start with U+003A (:), IPv6-invalid-compression validation
        //    error, return failure.
        if (at(pointer + 1) != ':') {
            return std::nullopt;
        }
        // 2. Increase pointer by 2.
        pointer += 2;
        // 3. Increase pieceIndex by 1 and then set compress to pieceIndex.
        ++piece_index;
        compress = piece_index;
    }
    // 6. While c is not the EOF code point:
    while (at(pointer) != -1) {
        // 1. If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure.
        if (piece_index == 8) {
            return std::nullopt;
        }
        // 2. If c is U+003A (:), then: if compress is non-null, IPv6-multiple-compression
        //    validation error, return failure; increase pointer and pieceIndex by 1, set compress
        //    to pieceIndex, and then continue.
        if (at(pointer) == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        // 3. Let value and length be 0.
        unsigned value = 0;
        std::size_t length = 0;
        // 4. While length is less than 4 and c is an ASCII hex digit, set value to value × 0x10 +
        //    c interpreted as hexadecimal number, and increase pointer and length by 1.
        while (length < 4 && at(pointer) != -1 && text::is_ascii_hex_digit(at(pointer))) {
            value = value * 0x10 + *text::hex_digit_value(at(pointer));
            ++pointer;
            ++length;
        }
        // 5. If c is U+002E (.), then:
        if (at(pointer) == '.') {
            // 1. If length is 0, IPv4-in-IPv6-invalid-code-point validation error, return failure.
            if (length == 0) {
                return std::nullopt;
            }
            // 2. Decrease pointer by length.
            pointer -= length;
            // 3. If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces validation error,
            //    return failure.
            if (piece_index > 6) {
                return std::nullopt;
            }
            // 4. Let numbersSeen be 0.
            int numbers_seen = 0;
            // 5. While c is not the EOF code point:
            while (at(pointer) != -1) {
                // 1. Let ipv4Piece be null.
                std::optional<unsigned> ipv4_piece;
                // 2. If numbersSeen is greater than 0, then: if c is U+002E (.) and numbersSeen
                //    is less than 4, then increase pointer by 1; otherwise, validation error,
                //    return failure.
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return std::nullopt;
                    }
                }
                // 3. If c is not an ASCII digit, IPv4-in-IPv6-invalid-code-point validation
                //    error, return failure.
                if (at(pointer) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(pointer)))) {
                    return std::nullopt;
                }
                // 4. While c is an ASCII digit:
                while (at(pointer) != -1 &&
                       is_ascii_digit(static_cast<unsigned char>(at(pointer)))) {
                    // 1. Let number be c interpreted as decimal number.
                    const unsigned number = static_cast<unsigned>(at(pointer) - '0');
                    // 2. If ipv4Piece is null, then set ipv4Piece to number. Otherwise, if
                    //    ipv4Piece is 0, validation error, return failure. Otherwise, set
                    //    ipv4Piece to ipv4Piece × 10 + number.
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    // 3. If ipv4Piece is greater than 255, validation error, return failure.
                    if (*ipv4_piece > 255) {
                        return std::nullopt;
                    }
                    // 4. Increase pointer by 1.
                    ++pointer;
                }
                // 5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                // 6. Increase numbersSeen by 1.
                ++numbers_seen;
                // 7. If numbersSeen is 2 or 4, then increase pieceIndex by 1.
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece_index;
                }
            }
            // 6. If numbersSeen is not 4, IPv4-in-IPv6-too-few-parts validation error, return
            //    failure.
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            // 7. Break.
            break;
        }
        // 6. Otherwise, if c is U+003A (:): increase pointer by 1; if c is the EOF code point,
        //    IPv6-invalid-code-point validation error, return failure.
        if (at(pointer) == ':') {
            ++pointer;
            if (at(pointer) == -1) {
                return std::nullopt;
            }
        }
        // 7. Otherwise, if c is not the EOF code point, IPv6-invalid-code-point validation error,
        //    return failure.
        else if (at(pointer) != -1) {
            return std::nullopt;
        }
        // 8. Set address[pieceIndex] to value.
        address[piece_index] = static_cast<std::uint16_t>(value);
        // 9. Increase pieceIndex by 1.
        ++piece_index;
    }
    // 7. If compress is non-null, then:
    if (compress) {
        // 1. Let swaps be pieceIndex − compress.
        std::size_t swaps = piece_index - *compress;
        // 2. Set pieceIndex to 7.
        piece_index = 7;
        // 3. While pieceIndex is not 0 and swaps is greater than 0, swap address[pieceIndex] with
        //    address[compress + swaps − 1], and then decrease both pieceIndex and swaps by 1.
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    }
    // 8. Otherwise, if compress is null and pieceIndex is not 8, IPv6-too-few-pieces validation
    //    error, return failure.
    else if (piece_index != 8) {
        return std::nullopt;
    }
    // 9. Return address.
    return address;
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void ipv4_serialize(IPv4Address address, std::string& output) {
    // 1.-3. For each i in the range 1 to 4, prepend n % 256 serialized; n = floor(n / 256); join
    //       with U+002E (.). Written front to back here.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned part = (address >> shift) & 0xFF;
        if (part >= 100) {
            output.push_back(static_cast<char>('0' + part / 100));
        }
        if (part >= 10) {
            output.push_back(static_cast<char>('0' + part / 10 % 10));
        }
        output.push_back(static_cast<char>('0' + part % 10));
        if (shift != 0) {
            output.push_back('.');
        }
    }
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void ipv6_serialize(const IPv6Address& address, std::string& output) {
    // 1. Let output be the empty string.
    // 2. Let compress be an index to the first IPv6 piece in the first longest sequences of
    //    address's IPv6 pieces that are 0. If there is no sequence of address's IPv6 pieces that
    //    are 0 that is longer than 1, then set compress to null.
    std::optional<std::size_t> compress;
    std::size_t longest = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0) {
            ++end;
        }
        if (end - i > longest) {
            longest = end - i;
            compress = i;
        }
        i = end;
    }
    // 3. Let ignore0 be false.
    bool ignore0 = false;
    // 4. For each pieceIndex in the range 0 to 7, inclusive:
    constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t piece_index = 0; piece_index < 8; ++piece_index) {
        // 1. If ignore0 is true and address[pieceIndex] is 0, then continue.
        if (ignore0 && address[piece_index] == 0) {
            continue;
        }
        // 2. Otherwise, if ignore0 is true, set ignore0 to false.
        ignore0 = false;
        // 3. If compress is pieceIndex, then: let separator be "::" if pieceIndex is 0, and
        //    U+003A (:) otherwise; append separator to output; set ignore0 to true; continue.
        if (compress == piece_index) {
            output.append(piece_index == 0 ? "::" : ":");
            ignore0 = true;
            continue;
        }
        // 4. Append address[pieceIndex], represented as the shortest possible lowercase
        //    hexadecimal number, to output.
        const unsigned piece = address[piece_index];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                output.push_back(kHex[digit]);
                started = true;
            }
        }
        // 5. If pieceIndex is not 7, then append U+003A (:) to output.
        if (piece_index != 7) {
            output.push_back(':');
        }
    }
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::optional<std::string> opaque_host_parse(std::string_view input) {
    // 1. If input contains a forbidden host code point, host-invalid-code-point validation error,
    //    return failure.
    for (const char ch : input) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(ch))) {
            return std::nullopt;
        }
    }
    // 2.-3. (Validation errors only.)
    // 4. Return the result of running UTF-8 percent-encode on input using the C0 control
    //    percent-encode set.
    std::string output;
    output.reserve(input.size());
    append_encoded(output, input, EncodeSet::C0Control);
    return output;
}

// https://url.spec.whatwg.org/#concept-host-parser
std::optional<std::string> host_parse(std::string_view input, bool is_opaque) {
    // Every path returns `result` itself, so that it is built in place in the caller.
    std::optional<std::string> result;
    // 1. If input starts with U+005B ([), then: if input does not end with U+005D (]),
    //    IPv6-unclosed validation error, return failure; return the result of IPv6 parsing input
    //    with its leading U+005B ([) and trailing U+005D (]) removed.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') {
            return result;
        }
        const auto address = ipv6_parse(input.substr(1, input.size() - 2));
        if (!address) {
            return result;
        }
        result.emplace("[");
        ipv6_serialize(*address, *result);
        result->push_back(']');
        return result;
    }
    // 2. If isOpaque is true, then return the result of opaque-host parsing input.
    if (is_opaque) {
        result = opaque_host_parse(input);
        return result;
    }
    // 3. Assert: input is not the empty string (an empty domain fails in domain to ASCII).
    // The common case first: ASCII without '%' needs neither percent-decoding nor ICU (domain
    // to ASCII is then lower-casing). One look-up per byte tells: bit 1, a byte beyond ASCII or
    // '%'; bit 2, a forbidden domain code point; bit 4, an ASCII upper-case letter.
    static constexpr auto kHostClass = [] {
        std::array<std::uint8_t, 256> table{};
        for (unsigned i = 0; i < 256; ++i) {
            const auto b = static_cast<unsigned char>(i);
            const bool forbidden =
                forbidden_host_code_point(b) || b <= 0x1F || b == '%' || b == 0x7F;
            table[i] =
                static_cast<std::uint8_t>(((b >= 0x80 || b == '%') ? 1 : 0) | (forbidden ? 2 : 0) |
                                          ((b >= 'A' && b <= 'Z') ? 4 : 0));
        }
        return table;
    }();
    std::uint8_t seen = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    std::size_t i = 0;
    for (; i + 4 <= input.size(); i += 4) {
        seen |= kHostClass[bytes[i]] | kHostClass[bytes[i + 1]] | kHostClass[bytes[i + 2]] |
                kHostClass[bytes[i + 3]];
    }
    for (; i < input.size(); ++i) {
        seen |= kHostClass[bytes[i]];
    }
    if ((seen & 1) == 0) {
        // 4.-6. (ASCII: the domain is input, domain to ASCII lower-cases it, and fails on the
        //       empty string or a forbidden domain code point.)
        if (input.empty() || (seen & 2) != 0) {
            return result;
        }
        result.emplace(input);
        if ((seen & 4) != 0) {
            for (char& ch : *result) {
                ch = static_cast<char>(ascii_lower(static_cast<unsigned char>(ch)));
            }
        }
    } else {
        // 4. Let domain be the result of running UTF-8 decode without BOM on the
        //    percent-decoding of input.
        std::string decoded;
        std::string_view domain = input;
        if (domain.find('%') != std::string_view::npos) {
            decoded = percent_decode(domain);
            domain = decoded;
        }
        if (!text::is_valid_utf8(domain)) {
            decoded = utf8_decode_without_bom(domain);
            domain = decoded;
        }
        // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
        // 6. If asciiDomain is failure, then return failure.
        result = domain_to_ascii(domain);
        if (!result) {
            return result;
        }
    }
    // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
    if (ends_in_a_number(*result)) {
        const auto address = ipv4_parse(*result);
        if (!address) {
            result.reset();
            return result;
        }
        result->clear();
        ipv4_serialize(*address, *result);
    }
    // 8. Return asciiDomain.
    return result;
}

}  // namespace desk::url
