#pragma once

// The credential blob of the Windows Credential Manager backend: the secret as UTF-16
// little-endian without a terminating NUL, at most 2560 bytes. Pure functions, so the checks are
// the same on every build.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desk/core/result.hpp"

namespace shared_signin {

inline constexpr std::size_t WINDOWS_BLOB_MAX_BYTES = 2560;

// UTF-8 text -> blob; an error for text that is not UTF-8 or whose blob exceeds 2560 bytes.
desk::Result<std::vector<std::uint8_t>> encode_windows_blob(std::string_view text);

// Blob -> UTF-8 text; an odd length or invalid UTF-16 is an error (a store error, not a missing
// entry).
desk::Result<std::string> decode_windows_blob(std::span<const std::uint8_t> blob);

}  // namespace shared_signin
