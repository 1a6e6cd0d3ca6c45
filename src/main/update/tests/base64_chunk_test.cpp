#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "desk/core/compiler_quirks.hpp"
#include "main/update/base64_chunk.hpp"
#include "main/update/tests/base64_encode.hpp"

namespace talvo {
namespace {

struct DecodeCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodeBase64 : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBase64, DecodesAsTheUpdateProtocolDefines) {
    const auto& c = GetParam();
    auto decoded = decode_base64_chunk(c.input);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, DecodeBase64,
    testing::Values(
        DecodeCase{"empty", "", ""}, DecodeCase{"only_white_space", " \t\r\n  \n", ""},
        DecodeCase{"full_groups", "TWFu", "Man"}, DecodeCase{"padded_two", "TWE=", "Ma"},
        DecodeCase{"padded_one", "TQ==", "M"},
        DecodeCase{"unpadded_tail_keeps_whole_bytes", "TWE", "Ma"},
        DecodeCase{"lone_final_symbol_yields_nothing", "TWFuT", "Man"},
        DecodeCase{"blanks_and_line_breaks_anywhere", " T W\r\nF\tu\n", "Man"},
        DecodeCase{"white_space_inside_a_long_run",
                   "QUJDREVGR0hJSktM\nTU5PUFFSU1RVVldY WVo=", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        DecodeCase{"after_pad_everything_ignored", "TWE=!!!not base64 at all\xff", "Ma"},
        DecodeCase{"pad_ends_mid_group", "TW=Fu", "M"},
        DecodeCase{"plus_and_slash", "+/+/", "\xfb\xff\xbf"},
        DecodeCase{"all_values", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=",
                   std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                               "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f",
                               32)}),
    [](const auto& info) { return std::string(info.param.name); });

class RejectBase64 : public testing::TestWithParam<std::string> {};

TEST_P(RejectBase64, RefusesAByteOutsideTheAlphabet) {
    auto decoded = decode_base64_chunk(GetParam());
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, "bad base64");
}

INSTANTIATE_TEST_SUITE_P(BadBytes, RejectBase64,
                         testing::Values("TW-u",                   // URL-safe alphabet
                                         "TW_u",                   // URL-safe alphabet
                                         "TWFu\v",                 // vertical tab is no skip
                                         "TWFu\f",                 // form feed neither
                                         std::string("TW\0u", 4),  // NUL
                                         "TWFu\xc3\xa9",           // a non-ASCII letter
                                         "TWFuTWFuTWFu*WFu",       // bad byte inside a fast run
                                         "TWFuTWFuTWFuTWFuTWF."    // bad byte in the tail
                                         ));

// Long inputs take the eight-symbol path; each position of a stray byte must still be found
// and every split of the groups must give the same bytes as the plain run.
TEST(DecodeBase64Runs, WhiteSpaceAtEveryPositionDecodesLikeThePlainRun) {
    const std::string plain = "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZy4=";
    const auto expected = decode_base64_chunk(plain);
    ASSERT_TRUE(expected);
    ASSERT_EQ(*expected, "The quick brown fox jumps over the lazy dog.");
    for (std::size_t at = 0; at < plain.size(); ++at) {
        std::string spaced = plain;
        spaced.insert(at, "\r\n");
        auto decoded = decode_base64_chunk(spaced);
        ASSERT_TRUE(decoded) << at;
        EXPECT_EQ(*decoded, *expected) << "line break at " << at;
    }
}

TEST(DecodeBase64Runs, BadByteAtEveryPositionBeforeThePadIsRefused) {
    const std::string plain = "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVy";
    for (std::size_t at = 0; at <= plain.size(); ++at) {
        std::string broken = plain;
        DESK_GCC12_BOGUS_RESTRICT(broken.insert(at, "#");)
        EXPECT_FALSE(decode_base64_chunk(broken)) << "stray byte at " << at;
    }
}

// The wide path classifies 32 symbols at once: every byte outside the alphabet must still be
// found wherever it stands in a long run, and "=" must still end the piece there.
TEST(DecodeBase64Runs, EveryOtherByteIsFoundInsideALongRun) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string plain = alphabet + alphabet;  // 128 symbols, 96 bytes
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (alphabet.find(c) != std::string::npos ||
            std::string_view("\t\n\r =").find(c) != std::string_view::npos) {
            continue;
        }
        for (std::size_t at : {0, 7, 31, 32, 45, 63, 64, 100, 127}) {
            std::string broken = plain;
            broken[at] = c;
            EXPECT_FALSE(decode_base64_chunk(broken)) << "byte " << byte << " at " << at;
        }
    }
    for (std::size_t at : {0, 12, 32, 64, 95}) {
        std::string padded = plain;
        padded[at] = '=';
        auto decoded = decode_base64_chunk(padded);
        ASSERT_TRUE(decoded) << at;
        EXPECT_EQ(*decoded, *decode_base64_chunk(plain.substr(0, at))) << "pad at " << at;
    }
}

TEST(DecodeBase64Runs, EveryLengthRoundTrips) {
    std::string bytes;
    for (std::size_t length = 0; length < 300; ++length) {
        const std::string encoded = test_support::base64_encode(bytes);
        auto decoded = decode_base64_chunk(encoded);
        ASSERT_TRUE(decoded) << length;
        EXPECT_EQ(*decoded, bytes) << length;
        bytes.push_back(static_cast<char>((length * 167 + 13) & 255));
    }
}

TEST(DecodeBase64Runs, EveryByteValueRoundTrips) {
    // Encoded by an independent encoder: 256 bytes 0..255.
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    const std::string encoded = test_support::base64_encode(bytes);
    auto decoded = decode_base64_chunk(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, bytes);
}

}  // namespace
}  // namespace talvo
