// The script-value writers read back exactly in WebKitGTK's JavaScript engine: random texts from
// every plane (lone surrogates aside, which UTF-8 cannot carry) with the characters that need
// care, written as an initialization-script value and as the retry address inside a <script>
// element of a loaded page.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "main/offline/offline_page.hpp"
#include "main/page_scripts/page_scripts.hpp"
#include "webview_harness.hpp"

namespace talvo {
namespace {

using testing_support::HarnessOptions;
using testing_support::WebViewHarness;

// Picks the sequence length from the size of c, then cuts c into groups of six bits from the low
// end. U+06CC takes the two-byte form: 0x06CC >> 6 is 0x1B, giving DB, and the low six bits are
// 0x0C, giving 8C. Nothing is checked here, so callers must pass a scalar value up to 0x10FFFF and
// no surrogate.
void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Each draw advances the one engine, so a text depends on the seed and on all the draws before it.
// Adding or reordering draws changes what a known seed produces.
class TextGenerator {
  public:
    explicit TextGenerator(std::uint32_t seed) : random_(seed) {}

    std::string next() {
        std::string text;
        // The length counts pieces, not characters or bytes: zero gives the empty text, and a
        // single piece can be as long as "</script>".
        const int length = pick(0, 24);
        for (int i = 0; i < length; ++i) {
            append_piece(text);
        }
        return text;
    }

  private:
    // Both ends are included, which is why indexes into the tables below stop at size - 1.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Draws again on a surrogate. Only 2048 of the 1114112 values are refused, so a repeat is
    // rare.
    std::uint32_t any_scalar() {
        for (;;) {
            const auto c = static_cast<std::uint32_t>(pick(0, 0x10FFFF));
            if (c < 0xD800 || c > 0xDFFF) {
                return c;
            }
        }
    }

    void append_piece(std::string& text) {
        static const std::uint32_t kSpecial[] = {
            0x00,   0x08,    0x09,    0x0A,    0x0B,    0x0C,    0x0D,   0x1B,     0x1F,
            0x22,   0x27,    0x5C,    0x60,    0x7F,    0x85,    0xA0,   0xAD,     0x061C,
            0x200B, 0x200C,  0x200D,  0x200E,  0x200F,  0x2028,  0x2029, 0x202A,   0x202E,
            0x2060, 0x2066,  0xFEFF,  0xFFFE,  0xFFFF,  0xE000,  0xF8FF, 0x10FFFD, 0x1680,
            0x2000, 0x200A,  0x3000,  0x0300,  0x0301,  0x0650,  0x064B, 0x0670,   0x20DD,
            0xFE0F, 0xE0001, 0xE0020, 0xE007F, 0x1F4E1, 0x1F3FB, 0x0378, 0x0627,   0x06CC};
        // Ten equal outcomes set the weights: two for any scalar, three for the special
        // characters, and one for each other kind, with 9 falling to default.
        switch (pick(0, 9)) {
            case 0:
            case 1:
                append_utf8(text, any_scalar());
                break;
            case 2:
            case 3:
            case 4:
                append_utf8(text, kSpecial[pick(0, std::size(kSpecial) - 1)]);
                break;
            case 5:
                append_utf8(text, static_cast<std::uint32_t>(pick(0x20, 0x7E)));
                break;
            case 6:
                // NUL before a digit, the legacy octal trap.
                text += '\0';
                // If a writer put out NUL as \0, a following 1 would make it \01, which sloppy
                // code reads as the single character U+0001 and strict code rejects.
                text += static_cast<char>('0' + pick(0, 9));
                break;
            case 7: {
                static const char* kFragments[] = {
                    "</script>", "<!--", "-->", "<script>", "\\u{41}", "${x}", "\\", "\"", "'"};
                text += kFragments[pick(0, std::size(kFragments) - 1)];
                break;
            }
            case 8:
                append_utf8(text, static_cast<std::uint32_t>(pick(0x0300, 0x036F)));  // marks
                break;
            default:
                // Above U+FFFF a character is four bytes in UTF-8 but a surrogate pair in a
                // JavaScript string, so this checks the conversion both ways.
                append_utf8(text, static_cast<std::uint32_t>(pick(0x10000, 0x3FFFF)));
                break;
        }
    }

    std::mt19937 random_;
};

// Set TALVO_TEST_SEED to the decimal seed from a failure message to get the same texts again. A
// value that is not a number reads as 0.
std::uint32_t test_seed() {
    const char* fixed = std::getenv("TALVO_TEST_SEED");
    return fixed != nullptr ? static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10))
                            : std::random_device{}();
}

// Must stay a multiple of kBatch, here 12 batches: the tests index texts_ up to first + kBatch
// without looking at its size.
constexpr int kTexts = 1200;
constexpr int kBatch = 100;

// Hex makes NUL, control and invisible characters visible in a failure. Two digits for each byte
// keep the comparison exact, and the unsigned type stops 0xDB from printing as ffffffdb.
std::string describe(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", c);
        out += hex;
    }
    return out;
}

// SetUp runs anew for each test, so without a fixed seed the two tests work on different texts.
class ScriptValueInEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::ensure_gtk()) << "no display";
        seed_ = test_seed();
        RecordProperty("seed", std::to_string(seed_));
        TextGenerator generator(seed_);
        for (int i = 0; i < kTexts; ++i) {
            texts_.push_back(generator.next());
        }
    }

    // The loop runs over what was read back, so a short answer would pass unnoticed; callers check
    // the size first.
    void expect_same(const std::vector<std::string>& read_back, std::size_t first) {
        for (std::size_t i = 0; i < read_back.size(); ++i) {
            ASSERT_EQ(describe(read_back[i]), describe(texts_[first + i]))
                << "text " << first + i << ", seed " << seed_ << " (TALVO_TEST_SEED)";
        }
    }

    std::uint32_t seed_ = 0;
    std::vector<std::string> texts_;
};

TEST_F(ScriptValueInEngine, InitializationScriptValueReadsBackExactly) {
    WebViewHarness harness(HarnessOptions{});
    ASSERT_TRUE(harness.load_html("<!doctype html>", "https://app.talvo.ir/"));
    for (std::size_t first = 0; first < texts_.size(); first += kBatch) {
        // Sloppy and strict code both: a literal valid in one only is a fault.
        for (const char* prologue : {"", "'use strict';"}) {
            // The prologue must be the first statement in the function body to count as a
            // directive, and the function is what permits the return.
            std::string script = std::string("(function(){") + prologue + "return [";
            for (std::size_t i = first; i < first + kBatch; ++i) {
                auto literal = write_script_value(texts_[i]);
                ASSERT_TRUE(literal) << literal.error().message;
                // The comma after the last literal adds no element in JavaScript, so 100 literals
                // give an array of length 100.
                script += *literal + ",\n";
            }
            script += "];})()";
            auto read_back = harness.evaluate_strings(script);
            ASSERT_TRUE(read_back) << "seed " << seed_;
            ASSERT_EQ(read_back->size(), static_cast<std::size_t>(kBatch));
            expect_same(*read_back, first);
        }
    }
}

TEST_F(ScriptValueInEngine, RetryAddressReadsBackInsideAScriptElement) {
    WebViewHarness harness(HarnessOptions{});
    for (std::size_t first = 0; first < texts_.size(); first += kBatch) {
        std::string html = "<!doctype html><title>t</title><script>window.__values = [";
        for (std::size_t i = first; i < first + kBatch; ++i) {
            html += write_retry_address(texts_[i]) + ",\n";
        }
        html += "];</script><p id=after>after</p>";
        // The page goes to WebKit as a C string, so a raw NUL in a written value would cut it off
        // there and the paragraph checked next would be missing.
        ASSERT_TRUE(harness.load_html(html, "https://app.talvo.ir/"));
        // The element was not ended early: the paragraph after it is a paragraph.
        ASSERT_EQ(harness.evaluate_string("document.getElementById('after').textContent"), "after");
        auto read_back = harness.evaluate_strings("window.__values");
        ASSERT_TRUE(read_back) << "seed " << seed_;
        ASSERT_EQ(read_back->size(), static_cast<std::size_t>(kBatch)) << "seed " << seed_;
        expect_same(*read_back, first);
    }
}

}  // namespace
}  // namespace talvo
