// Fuzzes the number reader of the "signed-out-at" marker, a file that any program of the family
// (or anyone who can write the sign-in directory) may have left behind.
//
// A value comes back exactly when the text is valid UTF-8 and, between Unicode white space at
// both ends, one optional sign and decimal digits that fit a signed 64-bit value; the value is
// that number. Whatever the writer writes (decimal and a line feed) reads back as itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/core/compiler_quirks.hpp"
#include "fuzz_text.hpp"
#include "shared_signin/marker.hpp"

namespace {

// Trims white space with the reference decoder; nothing for ill-formed text.
std::optional<std::string_view> reference_trim(std::string_view text) {
    struct Piece {
        std::size_t start;
        std::size_t length;
        bool blank;
    };
    std::vector<Piece> pieces;
    for (std::size_t position = 0; position < text.size();) {
        const fuzz::Decoded decoded = fuzz::decode_one(text, position);
        if (!decoded.valid) {
            return std::nullopt;
        }
        pieces.push_back({position, decoded.length, fuzz::is_white_space(decoded.code_point)});
        position += decoded.length;
    }
    std::size_t first = 0;
    while (first < pieces.size() && pieces[first].blank) {
        ++first;
    }
    std::size_t last = pieces.size();
    while (last > first && pieces[last - 1].blank) {
        --last;
    }
    if (first == last) {
        return std::string_view();
    }
    const std::size_t begin = pieces[first].start;
    const std::size_t end = pieces[last - 1].start + pieces[last - 1].length;
    return text.substr(begin, end - begin);
}

// The number in canonical decimal ("-" for negatives, no "+", no leading zeros, "0" for zero),
// or nothing when the text is no number or it does not fit 64 bits.
std::optional<std::string> reference_canonical(std::string_view text) {
    const auto trimmed = reference_trim(text);
    if (!trimmed) {
        return std::nullopt;
    }
    std::string_view digits = *trimmed;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (!fuzz::is_ascii_digits(digits)) {
        return std::nullopt;
    }
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    // Compared as equally long decimal texts: 9223372036854775807 and, for negatives, ...808.
    const std::string_view limit = negative ? "9223372036854775808" : "9223372036854775807";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
        return std::nullopt;
    }
    if (digits == "0") {
        return std::string("0");
    }
    DESK_GCC12_BOGUS_RESTRICT(return (negative ? "-" : "") + std::string(digits);)
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = shared_signin::parse_signed_out_at(text);
    const auto expected = reference_canonical(text);

    if (!value) {
        fuzz::check(!expected, "refused a marker that holds a 64-bit number", text);
        return 0;
    }
    fuzz::check(expected.has_value(), "read a number from a marker that holds none", text);
    fuzz::check(std::to_string(*value) == *expected, "number differs from the marker's text", text);

    // The writer's own form reads back as the same value.
    const auto again = shared_signin::parse_signed_out_at(std::to_string(*value) + "\n");
    fuzz::check(again == value, "the written form does not read back", text);
    return 0;
}
