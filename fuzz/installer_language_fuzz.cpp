// Fuzzes the reader of "reg query" output that finds the installer's language number.
//
// "reg" is another program and its output is whatever it printed. The reader must give a number
// exactly when the last piece between Unicode white space is one optional "+" and decimal digits
// whose value fits 32 bits unsigned, and then that value. The reference splits the text with its
// own UTF-8 decoder and the White_Space table, independent of ICU.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_text.hpp"
#include "main/boot_language.hpp"

namespace {

// The last non-empty piece between white space characters; ill-formed bytes belong to pieces.
std::string_view reference_last_word(std::string_view text) {
    std::string_view last;
    std::size_t word_start = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const fuzz::Decoded decoded = fuzz::decode_one(text, position);
        if (decoded.valid && fuzz::is_white_space(decoded.code_point)) {
            if (position > word_start) {
                last = text.substr(word_start, position - word_start);
            }
            word_start = position + decoded.length;
        }
        position += decoded.length;
    }
    if (text.size() > word_start) {
        last = text.substr(word_start);
    }
    return last;
}

std::optional<std::uint64_t> reference_number(std::string_view text) {
    std::string_view word = reference_last_word(text);
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    if (!fuzz::is_ascii_digits(word)) {
        return std::nullopt;
    }
    // Leading zeros do not count towards the size.
    while (word.size() > 1 && word.front() == '0') {
        word.remove_prefix(1);
    }
    if (word.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : word) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    const auto number = talvo::installer_language_number(output);
    const auto expected = reference_number(output);

    if (!number) {
        fuzz::check(!expected, "no number read, yet the last word is a 32-bit number", output);
        return 0;
    }
    fuzz::check(*number <= 4294967295ul, "number above 4294967295", output);
    fuzz::check(expected.has_value(), "number read, yet the last word is no 32-bit number", output);
    fuzz::check(*number == *expected, "number differs from the last word's value", output);

    // Any number maps to one of the known languages or to none, never to anything else.
    const std::string language = talvo::boot_language_for_language_id(*number);
    fuzz::check(language.empty() || language == "fa" || language == "en" || language == "ar",
                "unknown boot language", output);
    return 0;
}
