/*
 * Holds the reader to nlohmann's behaviour by giving the same text to both and comparing first
 * acceptance, then the value bit for bit. A table of short texts, grouped by topic, runs as one
 * parameterised test per group. The tests after it cover what a table shows badly: the exact
 * number type, a locale with a decimal comma, very deep nesting and long strings. Where agreement
 * alone would not be enough, they also compare with values written out here.
 */
#include "desk/core/json_reader.hpp"
#include "desk/core/tests/json_identical.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>
#include "desk/core/compiler_quirks.hpp"

namespace {

using desk::json::Json;
using desk::json::ReadError;

using desk::json::test_support::identical;

// What nlohmann makes of `text`: the value, or nullopt when it refuses.
std::optional<Json> reference(const std::string& text) {
    // The last argument turns exceptions off, so a refused text comes back as a discarded value.
    // That is distinct from a JSON null, which is a valid result of the text "null".
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

// The trace attaches the text to any failure below, which matters because one test feeds many
// texts through here.
void expect_same_as_nlohmann(const std::string& text) {
    SCOPED_TRACE("text: " + text);
    const auto expected = reference(text);
    const auto got = desk::json::read(text);
    // A mismatch has to end the helper at this point: the branch below dereferences both results
    // after testing only `got`.
    ASSERT_EQ(bool(got), bool(expected)) << (expected ? "nlohmann accepts" : "nlohmann refuses");
    if (got) {
        EXPECT_TRUE(identical(*got, *expected))
            << "reader " << got->dump() << " nlohmann " << expected->dump();
    } else {
        EXPECT_EQ(got.error(), ReadError::Syntax);
    }
}

struct Case {
    const char* name;
    // Strings with their own length, not C strings, since some texts contain NUL bytes.
    // std::string("5\0\0", 3) keeps all three bytes, where the bare literal would shrink to "5".
    std::vector<std::string> texts;
};

// Each text goes through both parsers; they must agree on acceptance and on the value.
const std::vector<Case> kCases = {
    {"literals",
     {"true", "false", "null", "tru", "nul", "truee", "True", "NULL", "t", "[true,false,null]"}},
    {"whitespace",
     {" 1 ", "\t\n\r 1\r\n", "\f1", "\v1", "1\f",
      "\xC2\xA0"
      "1",
      "[ 1 , 2 ]", "{ \"a\" : 1 }", "", " ", "\n"}},
    {"byte order mark",
     {"\xEF\xBB\xBF{}", "\xEF\xBB\xBF", "\xEF\xBB{}", "\xEF{}", " \xEF\xBB\xBF{}",
      "\xEF\xBB\xBF\xEF\xBB\xBF{}", "\xEF\xBB\xBF 1"}},
    {"integers",
     {"0",
      "-0",
      "1",
      "-1",
      "123456789",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "18446744073709551615",
      "18446744073709551616",
      "99999999999999999999999",
      "-99999999999999999999999",
      "01",
      "-01",
      "00",
      "+1",
      "-",
      "--1",
      "1-",
      "0x10",
      "1 2",
      "[0,-0,1]"}},
    {"fractions and exponents",
     {"0.5",
      "-0.0",
      "0.0",
      "-0.5",
      "1.",
      ".5",
      "1.e5",
      "1e5",
      "1E5",
      "1e+5",
      "1e-5",
      "1e",
      "1e+",
      "1e-",
      "1.5e308",
      "1.8e308",
      "-1.8e308",
      "1e400",
      "1e-400",
      "4.9e-324",
      "2.4e-324",
      "2.5e-324",
      "1e-320",
      "0e0",
      "-0e0",
      "0.1e-10000",
      "1.7976931348623157e308",
      "1.7976931348623158e308",
      "1.7976931348623159e308",
      "123456789012345678901234567890e-10",
      "0.30000000000000004",
      "2.2250738585072011e-308",
      "1e0001",
      "1.0e",
      "1.5.5",
      "1ee5",
      "1e5.5",
      "NaN",
      "Infinity",
      "-Infinity"}},
    {"strings",
     {"\"\"",
      "\"abc\"",
      "\"a\\\"b\"",
      "\"\\\\\"",
      "\"\\/\"",
      "\"\\b\\f\\n\\r\\t\"",
      "\"\\a\"",
      "\"\\x41\"",
      "\"\\'\"",
      "\"\\0\"",
      "\"abc",
      "\"abc\\\"",
      "\"\\",
      "\"a\nb\"",
      "\"a\tb\"",
      std::string("\"a\0b\"", 5),
      "\"\x7F\"",
      "\"\x1F\"",
      "\"\x01\"",
      "'a'",
      "\"" + std::string(100, 'x') + "\\n" + std::string(37, 'y') + "\"",
      "\"" + std::string(15, 'z') + "\"",
      "\"" + std::string(16, 'z') + "\"",
      "\"" + std::string(17, 'z') + "\\\"\""}},
    {"unicode escapes", {"\"\\u0041\"",        "\"\\u00e9\"",
                         "\"\\u00E9\"",        "\"\\u20AC\"",
                         "\"\\u0000\"",        "\"\\uFFFF\"",
                         "\"\\uD83D\\uDE00\"", "\"\\ud83d\\ude00\"",
                         "\"\\uD800\"",        "\"\\uDBFF\"",
                         "\"\\uDC00\"",        "\"\\uDFFF\"",
                         "\"\\uD800x\"",       "\"\\uD800\\n\"",
                         "\"\\uD800\\u0041\"", "\"\\uD800\\uD800\"",
                         "\"\\uDC00\\uD800\"", "\"\\uD800\\",
                         "\"\\uD800\\u\"",     "\"\\u12\"",
                         "\"\\u12G4\"",        "\"\\u\"",
                         "\"\\U0041\"",        "\"\\uD800\\uDC00\\uDBFF\\uDFFF\""}},
    {"raw UTF-8",
     {"\"\xC3\xA9\"",
      "\"\xE2\x82\xAC\"",
      "\"\xF0\x9F\x98\x80\"",
      "\"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\"",
      "\"\xC0\x80\"",
      "\"\xC1\xBF\"",
      "\"\xE0\x80\x80\"",
      "\"\xE0\x9F\xBF\"",
      "\"\xED\xA0\x80\"",
      "\"\xED\x9F\xBF\"",
      "\"\xEF\xBF\xBF\"",
      "\"\xF0\x80\x80\x80\"",
      "\"\xF4\x8F\xBF\xBF\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\xFF\"",
      "\"\x80\"",
      "\"\xC3\"",
      "\"\xC3\x28\"",
      "\"\xE2\x82\"",
      "\"\xF0\x9F\x98\"",
      "\"a\xC3\xA9"
      "bcdefghijklmnopq\"",
      "\xC3\xA9",
      "[\"\xC3\xA9\",\"\xE2\x82\xAC\"]"}},
    {"arrays and objects",
     {"[]",
      "{}",
      "[1,2,3]",
      "[1,]",
      "[,1]",
      "[1 2]",
      "[",
      "]",
      "[[[]]]",
      "[[]",
      "{\"a\":1}",
      "{\"a\":1,}",
      "{\"a\"}",
      "{\"a\":}",
      "{a:1}",
      "{1:1}",
      "{\"a\" 1}",
      "{\"a\":1 \"b\":2}",
      "{\"a\":1,\"a\":2}",
      "{\"a\":{\"b\":1},\"a\":[2]}",
      "{\"b\":1,\"a\":2}",
      "{\"\":0}",
      "{\"a\":[{\"b\":[null,{\"c\":\"d\"}]}]}",
      "{",
      "{\"a\":1",
      "[1,2",
      "{} {}",
      "[] x",
      "{}]",
      "{\"\\u0000\":1}",
      std::string("null\0garbage", 12),
      std::string("5\0\0", 3),
      std::string("[1\0]", 4),
      std::string("\0", 1),
      std::string(" {}\0 x", 6),
      std::string("\"a\"\0", 4),
      std::string("[\0", 2),
      "{\"k\":\"key\",\"c\":\"cmd\",\"a\":{\"data\":\"QUJD\"}}"}},
};

class ReaderAgreesWithNlohmann : public testing::TestWithParam<Case> {};

// A fatal assertion in the helper returns only from the helper, so the loop goes on and one run
// reports every text of the group that disagrees.
TEST_P(ReaderAgreesWithNlohmann, OnEveryText) {
    for (const auto& text : GetParam().texts) {
        expect_same_as_nlohmann(text);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderAgreesWithNlohmann, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must be unique in the suite. "raw UTF-8" becomes
                             // "raw_UTF_8"; a new group needs a name that still differs after this
                             // replacement.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // The cast matters where char is signed: isalnum is undefined for
                                 // negative values other than EOF.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

TEST(JsonReader, NumberKindsFollowNlohmann) {
    EXPECT_TRUE(desk::json::read("0")->is_number_unsigned());
    EXPECT_TRUE(desk::json::read("-0")->is_number_integer());
    // is_number_integer is also true for unsigned values, so this second check is what shows that
    // "-0" was stored as signed.
    EXPECT_FALSE(desk::json::read("-0")->is_number_unsigned());
    EXPECT_TRUE(desk::json::read("18446744073709551615")->is_number_unsigned());
    // One more than the largest 64-bit unsigned value, so it no longer fits an integer and falls
    // back to a double. The same happens below, one past INT64_MIN.
    EXPECT_TRUE(desk::json::read("18446744073709551616")->is_number_float());
    EXPECT_EQ(desk::json::read("-9223372036854775808")->get<std::int64_t>(), INT64_MIN);
    EXPECT_TRUE(desk::json::read("-9223372036854775809")->is_number_float());
    // Compares the sign bit because -0.0 == 0.0 holds.
    EXPECT_TRUE(std::signbit(desk::json::read("-0.0")->get<double>()));
    // Too small even for a subnormal double: it rounds to zero and is not refused.
    EXPECT_EQ(desk::json::read("1e-400")->get<double>(), 0.0);
}

// GTK sets the locale from the environment; a decimal comma must not change how numbers read.
TEST(JsonReader, NumbersIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because the string returned by setlocale may be overwritten by the next call to it.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    for (const char* text : {"1.5", "1e-400", "2.5e-324", "123456789012345678901234.5"}) {
        expect_same_as_nlohmann(text);
    }
    // Checked against a literal the compiler converted, so the locale cannot have touched the
    // expected value. It is a subnormal, which must keep its value and not become zero.
    EXPECT_EQ(desk::json::read("1e-320")->get<double>(), 1e-320);
    // The locale belongs to the whole process; left in place, it would leak into the tests that
    // run afterwards.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

std::string nested(std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
}

// Deep texts are read without recursion: pages may nest as deep as their JSON.stringify goes.
TEST(JsonReader, DeepNestingIsReadLikeNlohmann) {
    // The third text puts a 1 inside the innermost array. The fourth drops one of its 100000
    // closing brackets, and the last has no closing bracket at all, so those two must be refused.
    DESK_GCC12_BOGUS_RESTRICT(
        const std::string deep_texts[] = {
            nested(100000, '[', ']'), "{\"a\":" + nested(50000, '[', ']') + "}",
            nested(100000, '[', ']').insert(100000, "1"), nested(100000, '[', ']').erase(150000, 1),
            std::string(1000000, '[')};)
    for (const std::string& deep : deep_texts) {
        // Acceptance only: comparing or printing values this deep would itself recurse.
        EXPECT_EQ(bool(desk::json::read(deep)), bool(reference(deep)));
    }
    // The third array from outside holds two elements, the deep nest and then 7. Finding the 7
    // there shows that the reader came back to the right parent after closing 100000 levels.
    auto arrays = desk::json::read("[[[" + nested(100000, '[', ']') + ",7]]]");
    ASSERT_TRUE(arrays);
    const Json* element = &*arrays;
    // Two steps down from the outermost array lead to the third. Walking by pointer avoids copying
    // the deep value.
    for (int level = 0; level < 2; ++level) {
        ASSERT_EQ(element->size(), 1u);
        element = &(*element)[0];
    }
    ASSERT_EQ(element->size(), 2u);
    EXPECT_EQ((*element)[1], 7);
    std::string objects;
    for (int i = 0; i < 100000; ++i) {
        objects += "{\"a\":";
    }
    objects += "null" + std::string(100000, '}');
    auto got = desk::json::read(objects);
    ASSERT_TRUE(got);
    const Json* inner = &*got;
    int depth = 0;
    while (inner->is_object()) {
        // On a const value, operator[] inserts nothing and requires the key to exist; is_object
        // holds only for levels built with "a", as the innermost value is null.
        inner = &(*inner)["a"];
        ++depth;
    }
    EXPECT_EQ(depth, 100000);
    EXPECT_TRUE(inner->is_null());
}

// The request text of a large upload: the string comes out whole and unchanged.
TEST(JsonReader, LongStringsComeOutWhole) {
    std::string data;
    // 1048589 characters, 13 more than a multiple of 32, so the string does not end on a step
    // boundary.
    for (std::size_t i = 0; i < (1u << 20) + 13; ++i) {
        // 7 and 64 share no factor, so the index visits all 64 characters before it repeats: A, H,
        // O and so on. None of them needs escaping in JSON.
        data.push_back(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i * 7 % 64]);
    }
    const std::string text = R"({"k":"key","c":"talvo_update_chunk","a":{"data":")" + data + "\"}}";
    auto message = desk::json::read(text);
    ASSERT_TRUE(message);
    EXPECT_EQ((*message)["a"]["data"].get_ref<const std::string&>(), data);

    // An escape and a multi-byte character at every offset of the scan's 32-byte steps, and of
    // the step after, still land in place.
    for (std::size_t offset = 0; offset < 72; ++offset) {
        std::string plain(offset, 'x');
        expect_same_as_nlohmann("\"" + plain + "\\u00e9" + plain + "\xD9\x85" + plain + "\"");
        // From here on the texts must be refused at each offset: a raw control character, a
        // surrogate encoded as UTF-8, and a string that ends without its closing quote.
        expect_same_as_nlohmann("\"" + plain + "\x01" + plain + "\"");
        expect_same_as_nlohmann("\"" + plain + "\xED\xA0\x80" + "\"");
        expect_same_as_nlohmann("\"" + plain);
    }
}

}  // namespace
