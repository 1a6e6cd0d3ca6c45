#pragma once

// Runs the "reg" program's "query" operation for one registry value. On Windows "reg" is the
// system's registry tool and runs without a console window; on Linux there is normally no such
// program, and the query simply finds nothing.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "main/process/child_process.hpp"

namespace talvo::platform {

// The "reg" run for one value: "query", `key`, "/v", `value_name`; standard input empty, both
// output streams captured. Its standard output ends with the value when there is one.
ChildCommand reg_query_command(std::string_view key, std::string_view value_name);

// One "reg" run that has been started and whose answer is collected later, so that the program
// can do other work meanwhile.
class RegQuery {
  public:
    // Starts the command above. A query whose program could not be started gives no answer.
    static RegQuery start(std::string_view key, std::string_view value_name);

    // Reads both streams to their end and waits for the program, without a time limit. Gives
    // its standard output, or std::nullopt when it could not be started or waited for; its exit
    // status is not looked at. Called at most once; a query never collected is reaped by the
    // main loop.
    std::optional<std::string> answer();

  private:
    std::optional<StartedChild> child_;
};

// Starts the query and waits for its answer.
std::optional<std::string> reg_query(std::string_view key, std::string_view value_name);

}  // namespace talvo::platform
