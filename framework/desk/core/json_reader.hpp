#pragma once

// A strict JSON reader for request texts that may carry megabytes of string data.
//
// It accepts exactly what nlohmann::json::parse accepts (RFC 8259, a leading UTF-8 byte order
// mark, invalid UTF-8 and lone surrogate escapes refused, a NUL byte after the value taken as
// the end of the text) and builds the same value, but scans
// strings a word at a time, copies unescaped runs whole and moves every string into its value.
// Nesting is bounded, so that a deep text cannot exhaust the stack of whoever walks the value.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desk/core/result.hpp"

namespace desk::json {

using Json = nlohmann::json;

// Arrays and objects nested deeper than this are refused.
inline constexpr std::size_t kMaxDepth = 512;

enum class ReadError {
    Syntax,   // not JSON text (what nlohmann::json::parse refuses)
    TooDeep,  // JSON text, nested deeper than kMaxDepth
};

Result<Json, ReadError> read(std::string_view text);

}  // namespace desk::json
