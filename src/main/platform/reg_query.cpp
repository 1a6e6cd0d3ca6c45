#include "main/platform/reg_query.hpp"

#include <string>
#include <utility>

#include "main/process/child_process.hpp"

namespace talvo::platform {

ChildCommand reg_query_command(std::string_view key, std::string_view value_name) {
    return ChildCommand{
        .program = "reg",
        .arguments = {"query", std::string(key), "/v", std::string(value_name)},
        .streams = {StreamSetup::Null, StreamSetup::Capture, StreamSetup::Capture},
        .creation = WindowsCreation::NoWindow,
    };
}

RegQuery RegQuery::start(std::string_view key, std::string_view value_name) {
    RegQuery query;
    if (auto child = start_child(reg_query_command(key, value_name))) {
        query.child_.emplace(std::move(*child));
    }
    return query;
}

std::optional<std::string> RegQuery::answer() {
    if (!child_) {
        return std::nullopt;
    }
    auto ended = child_->wait();
    child_.reset();
    if (!ended) {
        return std::nullopt;
    }
    return std::move(ended->output);
}

std::optional<std::string> reg_query(std::string_view key, std::string_view value_name) {
    return RegQuery::start(key, value_name).answer();
}

}  // namespace talvo::platform
