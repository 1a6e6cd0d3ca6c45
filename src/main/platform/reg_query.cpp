#include "main/platform/reg_query.hpp"

#include <string>

#include "main/child_process.hpp"

namespace talvo::platform {

ChildCommand reg_query_command(std::string_view key, std::string_view value_name) {
    return ChildCommand{
        .program = "reg",
        .arguments = {"query", std::string(key), "/v", std::string(value_name)},
        .streams = {StreamSetup::Null, StreamSetup::Capture, StreamSetup::Capture},
        .creation = WindowsCreation::NoWindow,
    };
}

std::optional<std::string> reg_query(std::string_view key, std::string_view value_name) {
    auto ended = run_child(reg_query_command(key, value_name));
    if (!ended) {
        return std::nullopt;
    }
    return std::move(ended->output);
}

}  // namespace talvo::platform
