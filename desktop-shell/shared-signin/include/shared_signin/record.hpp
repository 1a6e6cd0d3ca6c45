#pragma once

// The sign-in record that every desktop program of the family shares, its JSON text and its
// strict reader.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shared_signin {

struct SharedRecord {
    std::uint8_t v = 1;
    std::string user_id;
    std::string refresh_token;
    std::int64_t updated_at = 0;

    friend bool operator==(const SharedRecord&, const SharedRecord&) = default;
};

inline constexpr std::size_t USER_ID_MAX_BYTES = 64;
inline constexpr std::size_t REFRESH_TOKEN_MIN_BYTES = 16;
inline constexpr std::size_t REFRESH_TOKEN_MAX_BYTES = 4096;

// True when every byte is A-Z, a-z, 0-9 or one of "+-./=_~" (true for an empty text).
bool is_token_text(std::string_view text);

// 1 to 64 bytes of A-Z, a-z, 0-9, "_", "-".
bool is_user_id_text(std::string_view text);

// The three checks in order: user id, token length, token characters.
bool is_valid_pair(std::string_view user_id, std::string_view refresh_token);

// A record with v 1 and updated_at = now_ms(), or nothing when the pair is invalid.
std::optional<SharedRecord> new_shared_record(std::string_view user_id,
                                              std::string_view refresh_token);

// {"v":1,"user_id":"…","refresh_token":"…","updated_at":…}, compact, keys in this order.
std::string record_to_json(const SharedRecord& record);

// Reads a stored text strictly (object or 3/4-element array, integer-only numbers, no duplicate
// known keys, nothing but JSON white space around the value) and validates it. Any failure is
// nothing: a broken stored text is "no record", never an error.
std::optional<SharedRecord> read_record_text(std::string_view text);

}  // namespace shared_signin
