#pragma once

// Runs the "reg" program's "query" operation for one registry value. On Windows "reg" is the
// system's registry tool and runs without a console window; on Linux there is normally no such
// program, and the query simply finds nothing.

#include <optional>
#include <string>
#include <string_view>

namespace talvo::platform {

// Starts "reg" with the arguments "query", `key`, "/v", `value_name`, standard input empty and
// both output streams captured; waits for it without a time limit. Gives its standard output, or
// std::nullopt when it could not be started or waited for. The exit status is not looked at.
std::optional<std::string> reg_query(std::string_view key, std::string_view value_name);

}  // namespace talvo::platform
