/*
 * Checks the text helpers against small tables of byte strings and code points: UTF-8 validation
 * and repair, white space, and hex digits. Related helpers run on the same input so that they must
 * agree: valid text passes repair unchanged, repaired text passes validation, and trimming and
 * blankness treat broken bytes alike. The case name is printed on failure in the table tests.
 */
#include "desk/core/text.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

using namespace desk::text;

TEST(Utf8, AcceptsOnlyTheStrictForm) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    // The bad forms sit next to the limits. C0 B0 carries the bits of U+0030, which fits in one
    // byte, so it is overlong; F4 8F BF BF is U+10FFFF, and F4 90 80 80 is one above it. The case
    // with a NUL passes its length, since the literal alone would stop at the NUL.
    const Case cases[] = {
        {"empty", "", true},
        {"ascii", "plain text", true},
        {"two bytes", "h\xC3\xA9", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"last scalar", "\xF4\x8F\xBF\xBF", true},
        {"nul inside", std::string("a\0b", 3), true},
        {"overlong two", "\xC0\xB0", false},
        {"overlong three", "\xE0\x80\xAF", false},
        {"overlong four", "\xF0\x80\x80\xAF", false},
        {"surrogate high", "\xED\xA0\x80", false},
        {"surrogate low", "\xED\xBF\xBF", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut short", "\xE3\x80", false},
        {"lone continuation", "\x80", false},
        {"not a lead", "\xFF", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(to_valid_utf8(c.text), c.text) << c.name;
        }
    }
}

// One U+FFFD for each maximal subpart, as the Encoding Standard's decoder gives.
TEST(Utf8, RepairReplacesEachMaximalSubpart) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string text;
        std::string repaired;
    };
    // E3 80 is a good start that was cut, so it gives one mark. After ED only 80 to 9F may follow,
    // so in ED A0 80 the lead stands alone and the other two bytes are stray continuations: three
    // marks.
    const Case cases[] = {
        {"cut three-byte", "a\xE3\x80z", "a" + r + "z"},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"overlong", "\xC0\xB0", r + r},
        {"two lone continuations", "\x80\x80", r + r},
        {"cut at the end", "ok\xF0\x9F\x98", "ok" + r},
        {"mixed", "\xC3\xA9\xFF\xC3\xA9", "\xC3\xA9" + r + "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_valid_utf8(c.text), c.repaired) << c.name;
        EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.text))) << c.name;
    }
}

TEST(WhiteSpace, FollowsTheUnicodeProperty) {
    for (char32_t c :
         {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
          U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
        EXPECT_TRUE(is_white_space(c)) << std::hex << unsigned(c);
    }
    // The first three after the letter are invisible or look blank but lack the property. The last
    // is past the end of Unicode and must be turned away by the range check.
    for (char32_t c : {U'a', U'\u200B', U'\uFEFF', U'\u180E', char32_t(0x110000)}) {
        EXPECT_FALSE(is_white_space(c)) << std::hex << unsigned(c);
    }
}

TEST(WhiteSpace, TrimsBothEndsAndStopsAtBrokenBytes) {
    struct Case {
        const char* name;
        std::string text;
        std::string trimmed;
        bool blank;
    };
    // In the last case the trailing space goes, then the backward step meets the cut sequence and
    // stops, so both of its bytes stay.
    const Case cases[] = {
        {"ascii", "  a b  ", "a b", false},
        {"unicode", "\xE2\x80\xA8x\xE3\x80\x80", "x", false},
        {"only blanks", " \t\n ", "", true},
        {"NBSP, ideographic, LS, NEL", "\xC2\xA0\xE3\x80\x80\xE2\x80\xA8\xC2\x85", "", true},
        {"empty", "", "", true},
        {"zero width space is text", "\xE2\x80\x8B", "\xE2\x80\x8B", false},
        {"broken bytes are text", " \xFF ", "\xFF", false},
        {"broken then blank", "\xE3\x80 ", "\xE3\x80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.name;
        EXPECT_EQ(is_blank(c.text), c.blank) << c.name;
    }
}

TEST(HexDigits, AllSixteenInBothCases) {
    const std::string digits = "0123456789abcdef";
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(hex_digit_value(digits[i]), i);
        // toupper leaves 0 to 9 alone, so one loop serves both cases.
        EXPECT_EQ(hex_digit_value(char(std::toupper(digits[i]))), i);
        EXPECT_TRUE(is_ascii_hex_digit(digits[i]));
    }
    // The punctuation marks are the direct neighbours of the digit and letter ranges, where an
    // off-by-one bound would show. The byte B0 is the code of '0' with the high bit set, so
    // dropping that bit would wrongly accept it.
    for (char c : {'g', 'G', ' ', '/', ':', '@', '`', '\0', '\xB0'}) {
        EXPECT_FALSE(is_ascii_hex_digit(c)) << int(c);
        EXPECT_EQ(hex_digit_value(c), std::nullopt) << int(c);
    }
}

}  // namespace
