#include "shared_signin/vault_windows_blob.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared_signin/record.hpp"

namespace shared_signin {
namespace {

TEST(WindowsBlob, IsUtf16LittleEndianWithoutNul) {
    const auto blob = encode_windows_blob("a\xC3\xA9\xF0\x9F\x98\x80");  // a, é, 😀
    ASSERT_TRUE(blob);
    EXPECT_EQ(*blob, (std::vector<std::uint8_t>{0x61, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
    const auto text = decode_windows_blob(*blob);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "a\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(WindowsBlob, HoldsAtMost2560Bytes) {
    EXPECT_TRUE(encode_windows_blob(std::string(1280, 'x')));
    EXPECT_FALSE(encode_windows_blob(std::string(1281, 'x')));
    EXPECT_TRUE(encode_windows_blob(""));
    // A valid record can still be too long for the blob: 64-byte id, 1151-byte token.
    const SharedRecord record{1, std::string(64, 'u'), std::string(1151, 't'), 1700000000000};
    ASSERT_TRUE(is_valid_pair(record.user_id, record.refresh_token));
    EXPECT_GT(record_to_json(record).size(), 1280u);
    EXPECT_FALSE(encode_windows_blob(record_to_json(record)));
}

TEST(WindowsBlob, RefusesBrokenForms) {
    EXPECT_FALSE(encode_windows_blob("\xFF"));
    EXPECT_FALSE(decode_windows_blob(std::vector<std::uint8_t>{0x61}));        // odd length
    EXPECT_FALSE(decode_windows_blob(std::vector<std::uint8_t>{0x3D, 0xD8}));  // lone high
    EXPECT_FALSE(decode_windows_blob(std::vector<std::uint8_t>{0x00, 0xDE, 0x61, 0x00}));  // low
    EXPECT_TRUE(decode_windows_blob(std::vector<std::uint8_t>{}));
}

}  // namespace
}  // namespace shared_signin
