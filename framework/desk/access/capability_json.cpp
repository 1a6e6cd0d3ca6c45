#include "desk/access/capability_json.hpp"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace desk::access {

namespace {

using nlohmann::json;

Result<std::vector<std::string>> string_list(const json& object, const char* key) {
    const json& value = object.at(key);
    if (!value.is_array()) {
        return fail(std::string("capability key \"") + key + "\" must be a list of strings");
    }
    std::vector<std::string> out;
    for (const json& item : value) {
        if (!item.is_string()) {
            return fail(std::string("capability key \"") + key + "\" must be a list of strings");
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace

Result<Capability> capability_from_json(std::string_view text) {
    const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
        return fail("capability is not valid JSON");
    }
    if (!document.is_object()) {
        return fail("capability must be a JSON object");
    }
    for (const auto& [key, value] : document.items()) {
        if (key != "identifier" && key != "description" && key != "windows" && key != "webviews" &&
            key != "local_pages" && key != "remote_urls" && key != "permissions") {
            return fail("unknown capability key \"" + key + "\"");
        }
    }
    for (const char* required :
         {"identifier", "windows", "local_pages", "remote_urls", "permissions"}) {
        if (!document.contains(required)) {
            return fail(std::string("capability lacks the key \"") + required + "\"");
        }
    }

    Capability capability;
    if (!document.at("identifier").is_string()) {
        return fail("capability key \"identifier\" must be a string");
    }
    capability.identifier = document.at("identifier").get<std::string>();
    if (document.contains("description")) {
        if (!document.at("description").is_string()) {
            return fail("capability key \"description\" must be a string");
        }
        capability.description = document.at("description").get<std::string>();
    }
    if (!document.at("local_pages").is_boolean()) {
        return fail("capability key \"local_pages\" must be true or false");
    }
    capability.local =
        document.at("local_pages").get<bool>() ? LocalPages::Granted : LocalPages::Denied;

    auto windows = string_list(document, "windows");
    if (!windows) {
        return unexpected(std::move(windows).error());
    }
    capability.windows = std::move(*windows);
    if (document.contains("webviews")) {
        auto webviews = string_list(document, "webviews");
        if (!webviews) {
            return unexpected(std::move(webviews).error());
        }
        capability.webviews = std::move(*webviews);
    }
    auto remotes = string_list(document, "remote_urls");
    if (!remotes) {
        return unexpected(std::move(remotes).error());
    }
    capability.remote_urls = std::move(*remotes);
    auto permissions = string_list(document, "permissions");
    if (!permissions) {
        return unexpected(std::move(permissions).error());
    }
    capability.permissions = std::move(*permissions);
    return capability;
}

}  // namespace desk::access
