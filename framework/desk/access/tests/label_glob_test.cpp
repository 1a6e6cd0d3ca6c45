#include "desk/access/label_glob.hpp"

#include <string>

#include <gtest/gtest.h>

namespace desk::access {
namespace {

struct GlobCase {
    const char* pattern;
    const char* label;
    bool matches;
};

TEST(LabelGlob, MatchesTheWholeLabelCaseSensitively) {
    const GlobCase cases[] = {
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "MAIN", false},
        {"main", "amain", false},
        {"main", "", false},
        {"", "", true},
        {"", "x", false},
        {"talvo-battle-*", "talvo-battle-", true},
        {"talvo-battle-*", "talvo-battle-2", true},
        {"talvo-battle-*", "talvo-battle-x-y", true},
        {"talvo-battle-*", "Talvo-battle-2", false},
        {"talvo-battle-*", "talvo-battle", false},
        {"talvo-battle-*", "xtalvo-battle-1", false},
        {"private-*", "private-1", true},
        {"private-*", "private", false},
        {"*", "", true},
        {"*", "anything at all", true},
        {"**", "", true},
        {"*-end", "the-end", true},
        {"*-end", "-end", true},
        {"*-end", "the-end-", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "acb", false},
        {"a*b*c", "abcb", false},
        {"a*a", "a", false},  // head and tail may not share the label's one character
        {"a*a", "aa", true},
        {"*aab*", "aaab", true},  // a failed partial match must not skip the real one
        {"*abab*", "abaabab", true},
        {"x*ab*ab*y", "xababy", true},
        {"x*ab*ab*y", "xaby", false},
        {"?", "?", true},  // only '*' is special
        {"?", "a", false},
        {"[ab]", "a", false},
        {"[ab]", "[ab]", true},
        {"\xC3\xA9*", "\xC3\xA9t\xC3\xA9", true},  // bytes, UTF-8 alike
    };
    for (const GlobCase& c : cases) {
        EXPECT_EQ(LabelGlob(c.pattern).matches(c.label), c.matches)
            << "pattern \"" << c.pattern << "\" label \"" << c.label << "\"";
    }
}

TEST(LabelGlob, KeepsItsPatternText) {
    EXPECT_EQ(LabelGlob("private-*").pattern(), "private-*");
}

TEST(LabelGlob, CopiesMatchLikeTheOriginal) {
    const LabelGlob original("x*ab*ab*y");
    const LabelGlob copy = original;
    EXPECT_TRUE(copy.matches("xabzaby"));
    EXPECT_FALSE(copy.matches("xabzay"));
}

// The classic blow-up case for backtracking matchers: many stars against a long run that almost
// matches. A backtracking matcher would not finish this; a linear one does at once.
TEST(LabelGlob, PathologicalPatternsStayLinear) {
    std::string pattern;
    for (int i = 0; i < 200; ++i) {
        pattern += "a*";
    }
    pattern += "b";
    const std::string label(100000, 'a');
    EXPECT_FALSE(LabelGlob(pattern).matches(label));
    EXPECT_TRUE(LabelGlob(pattern).matches(label + "b"));
}

}  // namespace
}  // namespace desk::access
