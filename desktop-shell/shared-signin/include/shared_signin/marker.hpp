#pragma once

// "signed-out-at": the time of the last sign-out made by any program of the family.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace shared_signin {

inline constexpr char MARKER_FILE_NAME[] = "signed-out-at";

// Trims Unicode white space, then reads an optional sign and one or more ASCII digits that fit a
// signed 64-bit value. Nothing for anything else (including text that is not UTF-8).
std::optional<std::int64_t> parse_signed_out_at(std::string_view text);

// The marker's value; 0 when it is missing, unreadable, malformed, or the directory is not a
// private directory of this user.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

// Writes max(now_ms, previous + 1) through a temporary file renamed over the marker, so that
// readers never see a torn value and a planted link is replaced, not followed. Never fails: a
// directory that cannot be made private leaves the marker unwritten.
void write_signed_out_at(const std::filesystem::path& dir);

}  // namespace shared_signin
