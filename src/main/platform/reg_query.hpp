#pragma once

// Runs the "reg" program's "query" operation for one registry value. On Windows "reg" is the
// system's registry tool and runs without a console window; on Linux there is normally no such
// program, and the query simply finds nothing.

#include <optional>
#include <string>
#include <string_view>

#include "main/child_process.hpp"

namespace talvo::platform {

// The "reg" run for one value: "query", `key`, "/v", `value_name`; standard input empty, both
// output streams captured. Its standard output ends with the value when there is one.
ChildCommand reg_query_command(std::string_view key, std::string_view value_name);

// Runs that command and waits for it without a time limit. Gives its standard output, or
// std::nullopt when it could not be started or waited for. The exit status is not looked at.
std::optional<std::string> reg_query(std::string_view key, std::string_view value_name);

}  // namespace talvo::platform
