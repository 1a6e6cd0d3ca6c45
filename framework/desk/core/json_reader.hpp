#pragma once

// A strict JSON reader for request texts that may carry megabytes of string data.
//
// It accepts exactly what nlohmann::json::parse accepts (RFC 8259, a leading UTF-8 byte order
// mark, invalid UTF-8 and lone surrogate escapes refused, a NUL byte after the value taken as
// the end of the text) and builds the same value, but scans strings a word at a time, copies
// unescaped runs whole and moves every string into its value. Nesting is followed on the heap,
// not by recursion: no depth of a page's arguments can exhaust the stack while they are read.

#include <string_view>

#include <nlohmann/json.hpp>

#include "desk/core/result.hpp"

namespace desk::json {

using Json = nlohmann::json;

enum class ReadError {
    Syntax,  // not JSON text (what nlohmann::json::parse refuses)
};

Result<Json, ReadError> read(std::string_view text);

}  // namespace desk::json
