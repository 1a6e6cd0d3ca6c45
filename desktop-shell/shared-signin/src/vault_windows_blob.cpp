/*
 * Converts a secret between UTF-8 text and the bytes of UTF-16 code units, low byte first. Both
 * directions walk one code point at a time and fail on the first malformed sequence, so nothing is
 * replaced or dropped silently. Only encoding checks the size limit.
 */
#include "shared_signin/vault_windows_blob.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace shared_signin {

desk::Result<std::vector<std::uint8_t>> encode_windows_blob(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::vector<std::uint8_t> blob;
    // Enough for any input: n UTF-8 bytes give at most n UTF-16 units, so 2n bytes.
    blob.reserve(text.size() * 2);
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        // U8_NEXT reports an ill-formed sequence as a negative value.
        if (c < 0) {
            return desk::fail("the secret is not valid UTF-8");
        }
        UChar units[2];
        std::int32_t count = 0;
        U16_APPEND_UNSAFE(units, count, c);  // c is a valid code point
        // U+00E9 is one unit and gives E9 00; U+1F600 is the pair D83D DE00 and gives 3D D8 00 DE.
        for (std::int32_t i = 0; i < count; ++i) {
            blob.push_back(static_cast<std::uint8_t>(units[i] & 0xFF));
            blob.push_back(static_cast<std::uint8_t>(units[i] >> 8));
        }
        // Checked after each code point, so an oversized secret stops early; a blob of exactly the
        // limit passes.
        if (blob.size() > WINDOWS_BLOB_MAX_BYTES) {
            return desk::fail("the secret is longer than the credential blob allows");
        }
    }
    return blob;
}

desk::Result<std::string> decode_windows_blob(std::span<const std::uint8_t> blob) {
    if (blob.size() % 2 != 0) {
        return desk::fail("the credential blob has an odd length");
    }
    std::vector<UChar> units(blob.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<UChar>(blob[2 * i] | (blob[2 * i + 1] << 8));
    }
    std::string text;
    text.reserve(units.size());
    const auto count = static_cast<std::int32_t>(units.size());
    std::int32_t offset = 0;
    while (offset < count) {
        UChar32 c = 0;
        U16_NEXT(units.data(), offset, count, c);
        // U16_NEXT joins a proper pair into one code point, so a surrogate seen here had no
        // partner.
        if (U_IS_SURROGATE(c)) {
            return desk::fail("the credential blob is not valid UTF-16");
        }
        std::uint8_t out[4];
        std::int32_t written = 0;
        U8_APPEND_UNSAFE(out, written, c);  // c is a valid code point
        text.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(written));
    }
    return text;
}

}  // namespace shared_signin
