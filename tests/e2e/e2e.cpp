#include "e2e.hpp"

#include <fstream>

#include "bed/wait.hpp"

namespace e2e {

// Compares the file name after the last slash by prefix, so "libcurl.so" also finds
// /usr/lib/libcurl.so.4. If the maps file cannot be opened, for instance because the process has
// ended, the answer is false.
bool has_loaded(pid_t pid, std::string_view library) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, library.size(), library) == 0) {
            return true;
        }
    }
    return false;
}

std::string report_page(std::string_view script, const std::vector<std::string>& sources) {
    std::string page =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>test page</title></head>"
        "<body><script>\n"
        "function report(value) {\n"
        "  return fetch('/__report', {method: 'POST', body: JSON.stringify(value)});\n"
        "}\n";
    // The script goes in unescaped, so it must not contain a closing script tag.
    page += script;
    page += "\n</script>";
    for (const auto& source : sources) {
        page += "<script src=\"" + source + "\"></script>";
    }
    page += "</body></html>\n";
    return page;
}

bool serve_report_page(bed::Portal& portal, const std::string& path, std::string_view script,
                       const std::vector<std::string>& sources) {
    return portal.script({{"path", path},
                          {"method", "GET"},
                          {"body", report_page(script, sources)},
                          {"headers", {{"content-type", "text/html; charset=utf-8"}}}});
}

std::vector<json> reports(bed::Portal& portal) {
    std::vector<json> found;
    for (const auto& request : portal.requests("/__report")) {
        if (request.value("method", "") != "POST") {
            continue;
        }
        // With exceptions turned off, a body that is not JSON becomes a discarded value, which
        // fails the is_object checks of the predicates.
        found.push_back(json::parse(request.value("body", ""), nullptr, false));
    }
    return found;
}

std::optional<json> wait_report(bed::Portal& portal, std::chrono::milliseconds timeout,
                                const std::function<bool(const json&)>& matches) {
    std::optional<json> result;
    bed::wait_until(
        [&] {
            for (auto& report : reports(portal)) {
                if (!matches || matches(report)) {
                    result = std::move(report);
                    return true;
                }
            }
            return false;
        },
        timeout, 50ms);
    return result;
}

std::optional<json> wait_report_with(bed::Portal& portal, const std::string& key,
                                     std::chrono::milliseconds timeout) {
    return wait_report(portal, timeout,
                       [&](const json& r) { return r.is_object() && r.contains(key); });
}

void StandIns::add(const std::string& name, const std::string& body) {
    stand_ins_.add(name, "RECORD='" + (dir() / (name + ".record")).string() + "'\n" + body);
}

void StandIns::add_recorder(const std::string& name, const std::string& output, int status) {
    // The arguments are recorded before anything is printed. `output` stands between single quotes
    // and must not contain one.
    std::string body =
        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$RECORD\"; done\n"
        "printf -- '--end--\\n' >> \"$RECORD\"\n";
    if (!output.empty()) {
        body += "printf '%s' '" + output + "'\n";
    }
    body += "exit " + std::to_string(status);
    add(name, body);
}

// A program that never ran has no record and gives an empty list, while a run without arguments
// gives one empty entry.
std::vector<std::vector<std::string>> StandIns::runs(const std::string& name) const {
    std::vector<std::vector<std::string>> all;
    std::ifstream in(dir() / (name + ".record"));
    std::vector<std::string> current;
    for (std::string line; std::getline(in, line);) {
        if (line == "--end--") {
            all.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return all;
}

}  // namespace e2e
