/*
 * Exercises the text form of the shared sign-in record in both directions, mostly from tables. One
 * table feeds raw text to read_record_text() and names the record expected, or std::nullopt for
 * text that must be refused. A second feeds user id and token pairs to is_valid_pair() and
 * new_shared_record(), which must agree, and sends every record built through record_to_json() and
 * back. Single tests then pin the token characters, the exact JSON layout and the time stamp. The
 * tests share only constants, so they can run in any order.
 */
#include "shared_signin/record.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shared_signin/context.hpp"

namespace shared_signin {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SharedRecord; inside the unnamed namespace below it would not be found. The cast prints v as a
// number even where its type is a character-sized integer.
void PrintTo(const SharedRecord& r, std::ostream* out) {
    *out << "{v=" << int(r.v) << " user_id=" << r.user_id << " token=" << r.refresh_token
         << " at=" << r.updated_at << "}";
}

namespace {

// Carries seven signs that a token may contain besides letters and digits, so the rows that use it
// cover them all. At 23 characters it is clear of the lower limit of 16.
const std::string kToken = "abcDEF0123456789+-./=_~";

// The name ends up in the test's name, so it must be unique in the table and use only letters,
// digits and underscores. An expected value of std::nullopt means the text is refused; the reader
// gives no reason to compare.
struct ReadCase {
    const char* name;
    std::string text;
    std::optional<SharedRecord> expected;
};

// Fixes v at 1, the one version the accepted rows carry. Rows whose text has no updated_at pass 0
// here, because that is what the reader fills in.
SharedRecord record(std::string user, std::string token, std::int64_t at) {
    return SharedRecord{1, std::move(user), std::move(token), at};
}

std::string object_text(const std::string& user, const std::string& token) {
    return R"({"v":1,"user_id":")" + user + R"(","refresh_token":")" + token +
           R"(","updated_at":1700000000000})";
}

class ReadRecordText : public testing::TestWithParam<ReadCase> {};

// The time limits are tested in pairs: 9223372036854775807 must read as INT64_MAX, while
// 9223372036854775808 must be refused rather than wrapped or clamped; the lower limit is treated
// the same way.
TEST_P(ReadRecordText, GivesTheRecordOrNothing) {
    const auto& c = GetParam();
    EXPECT_EQ(read_record_text(c.text), c.expected) << c.text;
}

// Must stay equal to the updated_at literal inside object_text(), since accepted rows built with
// that function expect this time.
const auto kAt = std::int64_t{1700000000000};

INSTANTIATE_TEST_SUITE_P(
    Forms, ReadRecordText,
    testing::Values(
        // Accepted.
        ReadCase{"canonical", object_text("u_1-A", kToken), record("u_1-A", kToken, kAt)},
        ReadCase{"keys_in_any_order",
                 R"({"updated_at":5,"refresh_token":")" + kToken + R"(","user_id":"u","v":1})",
                 record("u", kToken, 5)},
        ReadCase{"white_space_around", " \t\r\n" + object_text("u", kToken) + "\n\t \r",
                 record("u", kToken, kAt)},
        ReadCase{"white_space_inside",
                 R"({ "v" : 1 , "user_id" : "u" , "refresh_token" : ")" + kToken + R"(" })",
                 record("u", kToken, 0)},
        ReadCase{"extra_key_no_updated_at",
                 R"({"v":1,"note":{"a":[1,2.5,null,{"v":2}]},"user_id":"u","refresh_token":")" +
                     kToken + R"("})",
                 record("u", kToken, 0)},
        ReadCase{"extra_key_repeated",
                 R"({"x":1,"x":2,"v":1,"user_id":"u","refresh_token":")" + kToken + R"("})",
                 record("u", kToken, 0)},
        ReadCase{
            "extra_key_huge_number",
            R"({"x":99999999999999999999,"v":1,"user_id":"u","refresh_token":")" + kToken + R"("})",
            record("u", kToken, 0)},
        ReadCase{"array_of_three", R"([1,"u",")" + kToken + R"("])", record("u", kToken, 0)},
        ReadCase{"array_of_four", R"([1,"u",")" + kToken + R"(",-7])", record("u", kToken, -7)},
        ReadCase{"escaped_letter_in_user_id", object_text(R"(\u0075ser)", kToken),
                 record("user", kToken, kAt)},
        ReadCase{"escaped_slash_in_token", object_text("u", R"(abc\/defghijklmnop)"),
                 record("u", "abc/defghijklmnop", kAt)},
        ReadCase{"escaped_key", R"({"\u0076":1,"user_id":"u","refresh_token":")" + kToken + R"("})",
                 record("u", kToken, 0)},
        ReadCase{"updated_at_min", R"([1,"u",")" + kToken + R"(",-9223372036854775808])",
                 record("u", kToken, INT64_MIN)},
        ReadCase{"updated_at_max", R"([1,"u",")" + kToken + R"(",9223372036854775807])",
                 record("u", kToken, INT64_MAX)},
        ReadCase{"minus_zero_updated_at", R"([1,"u",")" + kToken + R"(",-0])",
                 record("u", kToken, 0)},
        // Refused.
        ReadCase{"empty", "", std::nullopt}, ReadCase{"spaces_only", "  \n", std::nullopt},
        ReadCase{"not_json", "hello", std::nullopt}, ReadCase{"scalar_number", "1", std::nullopt},
        ReadCase{"scalar_string", R"("u")", std::nullopt}, ReadCase{"null", "null", std::nullopt},
        ReadCase{"v_is_2", R"({"v":2,"user_id":"u","refresh_token":")" + kToken + R"("})",
                 std::nullopt},
        ReadCase{"v_is_0", R"([0,"u",")" + kToken + R"("])", std::nullopt},
        ReadCase{"v_is_256", R"([256,"u",")" + kToken + R"("])", std::nullopt},
        ReadCase{"v_negative", R"([-1,"u",")" + kToken + R"("])", std::nullopt},
        ReadCase{"v_quoted", R"({"v":"1","user_id":"u","refresh_token":")" + kToken + R"("})",
                 std::nullopt},
        ReadCase{"v_fraction", R"([1.0,"u",")" + kToken + R"("])", std::nullopt},
        ReadCase{"v_exponent", R"([1e0,"u",")" + kToken + R"("])", std::nullopt},
        ReadCase{"v_null", R"([null,"u",")" + kToken + R"("])", std::nullopt},
        ReadCase{"v_true", R"([true,"u",")" + kToken + R"("])", std::nullopt},
        ReadCase{"missing_v", R"({"user_id":"u","refresh_token":")" + kToken + R"("})",
                 std::nullopt},
        ReadCase{"missing_user_id", R"({"v":1,"refresh_token":")" + kToken + R"("})", std::nullopt},
        ReadCase{"missing_token", R"({"v":1,"user_id":"u"})", std::nullopt},
        ReadCase{"repeated_v", R"({"v":1,"v":1,"user_id":"u","refresh_token":")" + kToken + R"("})",
                 std::nullopt},
        ReadCase{"repeated_updated_at",
                 R"({"v":1,"user_id":"u","refresh_token":")" + kToken +
                     R"(","updated_at":1,"updated_at":1})",
                 std::nullopt},
        ReadCase{"repeated_through_escape",
                 R"({"v":1,"\u0076":1,"user_id":"u","refresh_token":")" + kToken + R"("})",
                 std::nullopt},
        ReadCase{"text_after_value", object_text("u", kToken) + "x", std::nullopt},
        ReadCase{"second_value_after", object_text("u", kToken) + "{}", std::nullopt},
        ReadCase{"nul_after_value", object_text("u", kToken) + std::string(1, '\0'), std::nullopt},
        ReadCase{"nul_then_garbage", object_text("u", kToken) + std::string(1, '\0') + "x",
                 std::nullopt},
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF" + object_text("u", kToken), std::nullopt},
        ReadCase{"form_feed_is_not_json_space", "\f" + object_text("u", kToken), std::nullopt},
        ReadCase{"no_break_space_is_not_json_space", "\xC2\xA0" + object_text("u", kToken),
                 std::nullopt},
        ReadCase{"trailing_comma", R"({"v":1,"user_id":"u","refresh_token":")" + kToken + R"(",})",
                 std::nullopt},
        ReadCase{"comment", "/*c*/" + object_text("u", kToken), std::nullopt},
        ReadCase{"truncated", object_text("u", kToken).substr(0, 30), std::nullopt},
        ReadCase{"updated_at_fraction", R"([1,"u",")" + kToken + R"(",1.5])", std::nullopt},
        ReadCase{"updated_at_exponent", R"([1,"u",")" + kToken + R"(",1e3])", std::nullopt},
        ReadCase{"updated_at_quoted", R"([1,"u",")" + kToken + R"(","5"])", std::nullopt},
        ReadCase{"updated_at_null",
                 R"({"v":1,"user_id":"u","refresh_token":")" + kToken + R"(","updated_at":null})",
                 std::nullopt},
        ReadCase{"updated_at_above_max", R"([1,"u",")" + kToken + R"(",9223372036854775808])",
                 std::nullopt},
        ReadCase{"updated_at_below_min", R"([1,"u",")" + kToken + R"(",-9223372036854775809])",
                 std::nullopt},
        ReadCase{"user_id_number", R"([1,42,")" + kToken + R"("])", std::nullopt},
        ReadCase{"user_id_object", R"({"v":1,"user_id":{},"refresh_token":")" + kToken + R"("})",
                 std::nullopt},
        ReadCase{"token_array", R"([1,"u",[]])", std::nullopt},
        ReadCase{"array_of_two", R"([1,"u"])", std::nullopt},
        ReadCase{"array_of_five", R"([1,"u",")" + kToken + R"(",1,1])", std::nullopt},
        ReadCase{"empty_array", "[]", std::nullopt}, ReadCase{"empty_object", "{}", std::nullopt},
        ReadCase{"invalid_user_id", object_text("u.x", kToken), std::nullopt},
        ReadCase{"invalid_token", object_text("u", "abcdefghijklmno*"), std::nullopt},
        ReadCase{"short_token", object_text("u", "abcdefghijklmno"), std::nullopt},
        ReadCase{"escaped_nul_in_user_id", object_text(R"(u\u0000)", kToken), std::nullopt},
        ReadCase{"invalid_utf8", object_text("u\xC3", kToken), std::nullopt}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Each refused row breaks a rule on one side and keeps the other side valid, so a wrong verdict
// points at one rule.
struct PairCase {
    const char* name;
    std::string user_id;
    std::string refresh_token;
    bool valid;
};

class Validation : public testing::TestWithParam<PairCase> {};

TEST_P(Validation, MatchesTheRules) {
    const auto& c = GetParam();
    EXPECT_EQ(is_valid_pair(c.user_id, c.refresh_token), c.valid);
    // Building must apply the same rules as is_valid_pair(); otherwise a record could be written
    // that the reader then refuses.
    const auto built = new_shared_record(c.user_id, c.refresh_token);
    ASSERT_EQ(built.has_value(), c.valid);
    if (built) {
        EXPECT_EQ(built->v, 1);
        // The whole record is compared, so the updated_at set while building must survive the
        // round trip too.
        EXPECT_EQ(read_record_text(record_to_json(*built)), built);
    }
}

// User ids run from 1 to 64 characters and tokens from 16 to 4096, with rows on both sides of the
// limits. The tokens with one bad character are 17 long (abcdefgh%ijklmnop is 8 + 1 + 8), so
// length cannot be what refuses them.
INSTANTIATE_TEST_SUITE_P(
    Pairs, Validation,
    testing::Values(PairCase{"user_id_64", std::string(64, 'a'), kToken, true},
                    PairCase{"user_id_65", std::string(65, 'a'), kToken, false},
                    PairCase{"user_id_empty", "", kToken, false},
                    PairCase{"user_id_dot", "a.b", kToken, false},
                    PairCase{"user_id_space", "a b", kToken, false},
                    PairCase{"user_id_non_ascii", "\xC3\xA9", kToken, false},
                    PairCase{"user_id_all_signs", "Az09_-", kToken, true},
                    PairCase{"token_15", "u", std::string(15, 'x'), false},
                    PairCase{"token_16", "u", std::string(16, 'x'), true},
                    PairCase{"token_4096", "u", std::string(4096, 'x'), true},
                    PairCase{"token_4097", "u", std::string(4097, 'x'), false},
                    PairCase{"token_space", "u", "abcdefgh ijklmnop", false},
                    PairCase{"token_percent", "u", "abcdefgh%ijklmnop", false},
                    PairCase{"token_star", "u", "abcdefgh*ijklmnop", false},
                    PairCase{"token_all_signs", "u", "AZaz09+-./=_~AZaz09", true}),
    [](const testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

// Judges characters only, not length: the empty text and the seven signs pass, although a token
// needs at least 16 characters.
TEST(IsTokenText, HoldsForEmptyAndRefusesOutsiders) {
    EXPECT_TRUE(is_token_text(""));
    EXPECT_TRUE(is_token_text("+-./=_~"));
    EXPECT_FALSE(is_token_text("a\n"));
    // The length is given explicitly because a plain "\0" literal would convert to an empty
    // string, for which the answer is true.
    EXPECT_FALSE(is_token_text(std::string(1, '\0')));
}

TEST(RecordToJson, IsCompactInKeyOrder) {
    const SharedRecord r{1, "user-1", "tok/en+=_~.-abcdef", 1700000000123};
    const auto text = record_to_json(r);
    EXPECT_EQ(text, R"({"v":1,"user_id":"user-1","refresh_token":"tok/en+=_~.-abcdef",)"
                    R"("updated_at":1700000000123})");
    // 66 is the fixed part: 52 characters of braces, keys, quotes, colons, commas and the version
    // digit before the time, 13 digits of time, and the closing brace. A time with another number
    // of digits would change it.
    EXPECT_EQ(text.size(), 66 + r.user_id.size() + r.refresh_token.size());
    EXPECT_TRUE(record_to_json({1, "u", kToken, -5}).ends_with(R"("updated_at":-5})"));
}

TEST(NowMs, IsAfterTheEpochAndBuildsTheRecordTime) {
    const auto before = now_ms();
    const auto built = new_shared_record("u", kToken);
    const auto after = now_ms();
    ASSERT_TRUE(built);
    // Guards the unit: a clock value in seconds would be about a thousand times smaller and fail
    // here.
    EXPECT_GT(before, 1'600'000'000'000);
    // The two readings around the call bracket the time that new_shared_record() takes for itself,
    // so no fixed clock is needed.
    EXPECT_LE(before, built->updated_at);
    EXPECT_LE(built->updated_at, after);
}

}  // namespace
}  // namespace shared_signin
