#pragma once

// Runs the "reg" program's "query" operation for one registry value. On Windows "reg" is the
// system's registry tool and runs without a console window; on Linux there is normally no such
// program, and the query simply finds nothing.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace talvo::platform {

// One "reg" run that has been started and whose answer is collected later, so that the program
// can do other work meanwhile.
class RegQuery {
  public:
    // Starts "reg" with the arguments "query", `key`, "/v", `value_name`, standard input empty
    // and both output streams captured. A query whose program could not be started gives no
    // answer.
    static RegQuery start(std::string_view key, std::string_view value_name);

    RegQuery(RegQuery&& other) noexcept;
    RegQuery& operator=(RegQuery&&) = delete;
    RegQuery(const RegQuery&) = delete;
    // A query whose answer was never collected is still waited for, so no child is left behind.
    ~RegQuery();

    // Reads both streams to their end and waits for the program, without a time limit. Gives
    // its standard output, or std::nullopt when it could not be started or waited for; its exit
    // status is not looked at. Called at most once.
    std::optional<std::string> answer();

  private:
    RegQuery() = default;
    void close_pipes();

    pid_t pid_ = -1;
    int output_ = -1;
    int error_ = -1;
};

// Starts the query and waits for its answer.
std::optional<std::string> reg_query(std::string_view key, std::string_view value_name);

}  // namespace talvo::platform
