/*
 * Splits pattern strings into tokens and compares type, value and byte offset with the expected
 * list, printed as text by the describe helper. The same malformed inputs run under both policies:
 * strict must return an error, lenient a list that still ends in an end token and holds an invalid
 * one. The remaining tests cover two helpers, the name code point check and the repair of
 * ill-formed UTF-8.
 */
#include "desk/urlpattern/tokenizer.hpp"

#include <gtest/gtest.h>

namespace desk::urlpattern {
namespace {

std::string describe(const TokenList& tokens) {
    std::string out;
    for (const Token& token : tokens) {
        // Indexed by the numeric value of the token type, so the order here must follow the enum's
        // declaration; reordering one alone would mislabel tokens.
        static const char* const kNames[] = {"open", "close", "regexp",   "name", "char",
                                             "esc",  "mod",   "asterisk", "end",  "invalid"};
        out += kNames[static_cast<int>(token.type)];
        out += "(" + token.value + ")@" + std::to_string(token.index) + " ";
    }
    return out;
}

TEST(Tokenizer, SplitsPatternSyntax) {
    struct Case {
        const char* input;
        const char* tokens;
    };
    // In "/:id(\\d+)?" the name starts at its colon, offset 1, and the group at 4; their values
    // drop the colon and the parentheses. The end token sits at the input's length, 10.
    const Case cases[] = {
        {"/:id(\\d+)?", "char(/)@0 name(id)@1 regexp(\\d+)@4 mod(?)@9 end()@10 "},
        {"{a}*\\:", "open({)@0 char(a)@1 close(})@2 asterisk(*)@3 esc(:)@4 end()@6 "},
        {"((?:a)b)", "regexp((?:a)b)@0 end()@8 "},
        // Names take identifier code points; the index stays a byte offset.
        {":caf\xC3\xA9x", "name(caf\xC3\xA9x)@0 end()@7 "},
        {"\xC3\xA9:\xF0\xA0\x80\x80", "char(\xC3\xA9)@0 name(\xF0\xA0\x80\x80)@2 end()@7 "},
    };
    for (const Case& c : cases) {
        auto tokens = tokenize(c.input, TokenizePolicy::Strict);
        ASSERT_TRUE(tokens) << c.input << ": " << tokens.error().message;
        EXPECT_EQ(describe(*tokens), c.tokens) << c.input;
    }
}

TEST(Tokenizer, StrictRejectsWhatLenientMarksInvalid) {
    // A trailing backslash, an empty name, "(?" at a group start, capturing inner groups,
    // non-ASCII inside a regexp, an unbalanced or empty group.
    for (const char* input : {"a\\", ":", "(?a)", "((a))", "(\xC3\xA9)", "(a", "()", ":-x"}) {
        EXPECT_FALSE(tokenize(input, TokenizePolicy::Strict)) << input;
        auto lenient = tokenize(input, TokenizePolicy::Lenient);
        ASSERT_TRUE(lenient) << input;
        EXPECT_EQ(lenient->back().type, TokenType::End);
        // The position of the invalid token is left open, because the inputs go wrong at different
        // places.
        bool has_invalid = false;
        for (const Token& token : *lenient) {
            has_invalid = has_invalid || token.type == TokenType::InvalidChar;
        }
        EXPECT_TRUE(has_invalid) << input;
    }
}

TEST(Tokenizer, NameCodePointsFollowUnicodeIdentifiers) {
    // The second argument asks whether the code point may start a name (true) or continue one
    // (false), which is why "1" gives two answers.
    EXPECT_TRUE(is_a_valid_name_code_point(U'a', true));
    EXPECT_TRUE(is_a_valid_name_code_point(U'$', true));
    EXPECT_TRUE(is_a_valid_name_code_point(U'_', true));
    EXPECT_FALSE(is_a_valid_name_code_point(U'1', true));
    EXPECT_TRUE(is_a_valid_name_code_point(U'1', false));
    EXPECT_TRUE(is_a_valid_name_code_point(0x200D, false));  // ZWJ continues only
    EXPECT_FALSE(is_a_valid_name_code_point(0x200D, true));
    EXPECT_TRUE(is_a_valid_name_code_point(0x20000, true));  // CJK extension B
    EXPECT_FALSE(is_a_valid_name_code_point(U'-', false));
}

TEST(Tokenizer, InvalidUtf8BecomesReplacementCharacter) {
    // The literal is split because a hex escape takes as many hex digits as follow, and "b" is one
    // of them.
    EXPECT_EQ(to_scalar_value_string("a\xFF"
                                     "b"),
              "a\xEF\xBF\xBD"
              "b");
    // These bytes would encode the surrogate U+D800, which UTF-8 forbids, so each of the three is
    // replaced by itself.
    EXPECT_EQ(to_scalar_value_string("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // A cut-off but so far valid start of a three-byte sequence is replaced as one unit.
    EXPECT_EQ(to_scalar_value_string("\xE2\x82"), "\xEF\xBF\xBD");
    EXPECT_EQ(to_scalar_value_string("ok \xC3\xA9"), "ok \xC3\xA9");
}

}  // namespace
}  // namespace desk::urlpattern
