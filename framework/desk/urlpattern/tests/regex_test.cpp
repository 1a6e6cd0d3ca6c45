/*
 * Compiles ECMAScript sources through Regex::compile and runs them, checking behaviour where PCRE2
 * would differ if handed the source untranslated. Most match cases go through the matches helper;
 * rejected sources need just a failed compile. The last tests feed hostile shapes, heavy
 * backtracking and deep nesting, which must end in a plain false or an error.
 */
#include "desk/urlpattern/regex.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace desk::urlpattern {
namespace {

// A source that fails to compile is recorded as a failure and returns false, so a case that
// expects no match cannot pass by way of a compile error.
bool matches(std::string_view source, std::string_view subject,
             IgnoreCase ignore_case = IgnoreCase::No) {
    auto regex = Regex::compile(source, ignore_case);
    EXPECT_TRUE(regex) << source << ": " << (regex ? "" : regex.error().message);
    return regex && regex->exec(subject);
}

TEST(Regex, EcmascriptSemantics) {
    struct Case {
        const char* source;
        const char* subject;
        bool match;
    };
    const Case cases[] = {
        {"^\\d+$", "123", true},
        {"^\\d+$", "\xD9\xA3", false},    // \d is ASCII only
        {"^\\s$", "\xC2\xA0", true},      // \s includes NBSP
        {"^\\s$", "\xEF\xBB\xBF", true},  // and U+FEFF
        {"^.$", "\n", false},             // "." stops at line terminators
        {"^.$", "\xE2\x80\xA8", false},
        {"^.$", "\xF0\x9F\x98\x80", true},  // one code point, not two units
        {"^\\u{1F600}$", "\xF0\x9F\x98\x80", true},
        {"^\\uD83D\\uDE00$", "\xF0\x9F\x98\x80", true},
        {"^\\x41\\u0042$", "AB", true},
        {"^\\v$", "\x0B", true},        // \v is U+000B, not a class
        {"^a$", "a\n", false},          // "$" is the end, not before a final newline
        {"^(?:(a)|b)\\1$", "b", true},  // unset back reference matches empty
        {"^[^]$", "x", true},
        {"^[]$", "", false},
        {"^[[a-z]--a]$", "a", false},
        {"^[[a-z]--a]$", "z", true},
        {"^[\\d&&[0-1]]$", "0", true},
        {"^[\\d&&[0-1]]$", "3", false},
        {"^[^[^a]]$", "a", true},
        {"^\\p{Lu}$", "\xC3\x89", true},
        {"^\\p{Script=Greek}$", "\xCE\xB1", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matches(c.source, c.subject), c.match) << c.source << " on " << c.subject;
    }
}

TEST(Regex, IgnoreCaseFoldsUnicode) {
    // The two letters differ in their second byte, A9 against 89, so folding has to work on code
    // points rather than on ASCII bytes.
    EXPECT_TRUE(matches("^caf\xC3\xA9$", "CAF\xC3\x89", IgnoreCase::Yes));
    EXPECT_FALSE(matches("^caf\xC3\xA9$", "CAF\xC3\x89", IgnoreCase::No));
}

TEST(Regex, RejectsWhatEcmascriptUnicodeModeRejects) {
    // In "[a--b]x]" the class itself is valid and ends at the first "]"; the stray "]" at the end
    // is what makes it an error.
    for (const char* source :
         {"a{", "a}", "]", "\\a", "\\q", "a**", "(?<=a)*", "\\1", "[a-]", "[(]", "[a&&&b]", "(?x)",
          "(", ")", "[z-a]", "\\u{110000}", "\\c1", "\\00", "[a--b]x]"}) {
        EXPECT_FALSE(Regex::compile(source, IgnoreCase::No)) << source;
    }
}

TEST(Regex, CapturesReportUnsetGroups) {
    auto regex = Regex::compile("^(a)?(b)$", IgnoreCase::No);
    ASSERT_TRUE(regex);
    std::vector<std::optional<std::string>> captures;
    ASSERT_TRUE(regex->exec("b", &captures));
    // The whole match is not stored, so index 0 is group 1. Here "(a)?" is skipped, and its
    // nullopt differs from a group that matched empty text.
    ASSERT_EQ(captures.size(), 2u);
    EXPECT_FALSE(captures[0].has_value());
    EXPECT_EQ(captures[1], "b");
}

TEST(Regex, CatastrophicBacktrackingEndsQuickly) {
    // Nested "+" can divide a run of "a" in exponentially many ways, and the missing "b" makes
    // each of them fail.
    auto regex = Regex::compile("^(?:(?:a+)+)+b$", IgnoreCase::No);
    ASSERT_TRUE(regex);
    const std::string subject(5000, 'a');
    const auto start = std::chrono::steady_clock::now();
    // exec returns false both for no match and for a limit reached, so the elapsed time is what
    // shows that the search was bounded. It includes the JIT compile done on the first match.
    EXPECT_FALSE(regex->exec(subject));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(Regex, DeepNestingIsAnErrorNotACrash) {
    std::string source;
    for (int i = 0; i < 5000; ++i) {
        source += "(?:";
    }
    source += "a";
    for (int i = 0; i < 5000; ++i) {
        source += ")";
    }
    // 5000 levels is far beyond kParensNestLimit, which is 200. The second source nests character
    // classes instead of groups, a separate route to deep nesting.
    EXPECT_FALSE(Regex::compile(source, IgnoreCase::No));
    EXPECT_FALSE(Regex::compile(std::string(5000, '[') + std::string(5000, ']'), IgnoreCase::No));
}

}  // namespace
}  // namespace desk::urlpattern
