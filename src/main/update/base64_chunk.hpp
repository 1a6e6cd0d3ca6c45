#pragma once

// Decoding of the base64 pieces in which a page hands down an installer: the standard alphabet
// (RFC 4648, not the URL-safe one), white space skipped anywhere, the first "=" ends the piece,
// and bits left over at the end are dropped.

#include <string>
#include <string_view>

#include "desk/core/result.hpp"

namespace talvo {

// The decoded bytes, or "bad base64" for a byte outside the alphabet and the skipped white space
// (tab, line feed, carriage return, space) before the first "=".
desk::Result<std::string> decode_base64_chunk(std::string_view data);

}  // namespace talvo
