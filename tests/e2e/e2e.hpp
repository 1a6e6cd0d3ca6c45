#pragma once

// Shared pieces of the end-to-end tests: pages that report back to the test through the bed's
// portal, recording stand-ins for external programs, and the program under test.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bed/portal.hpp"
#include "bed/program.hpp"
#include "scratch/stand_in_path.hpp"

namespace e2e {

using namespace std::chrono_literals;
using nlohmann::json;

// An HTML page whose script runs `script` with `report(value)` in scope: report POSTs the JSON
// of `value` to the portal's /__report, where the test reads it. Then each of `sources`, the
// portal's address of a script file under tests/pages/ ("/core-groups/menu.js"), runs in
// order; they see what `script` declared at its top level.
std::string report_page(std::string_view script, const std::vector<std::string>& sources = {});

// Scripts `path` on the portal to answer GET with report_page(script, sources).
bool serve_report_page(bed::Portal& portal, const std::string& path, std::string_view script,
                       const std::vector<std::string>& sources = {});

// The reports received so far, parsed.
std::vector<json> reports(bed::Portal& portal);
// The first report for which `matches` holds (any report without a predicate).
std::optional<json> wait_report(bed::Portal& portal, std::chrono::milliseconds timeout,
                                const std::function<bool(const json&)>& matches = nullptr);
// The first report that is an object with `key`.
std::optional<json> wait_report_with(bed::Portal& portal, const std::string& key,
                                     std::chrono::milliseconds timeout);

// Whether the process `pid` has a file whose name begins with `library` mapped, such as
// "libcurl.so": tells which shared libraries a program has loaded so far.
bool has_loaded(pid_t pid, std::string_view library);

// A folder of recording stand-ins put first on PATH for the program under test (this
// process's own PATH stays as it is).
class StandIns {
  public:
    // Writes an executable shell script `name` whose body is `body` (it may use $RECORD, a file
    // in the folder named after the program, to append its arguments).
    void add(const std::string& name, const std::string& body);
    // A stand-in that appends each argument on its own line, then a line "--end--", to its
    // record file and exits with `status`, printing `output` on standard output first.
    void add_recorder(const std::string& name, const std::string& output = "", int status = 0);
    // The recorded invocations of `name`: one argument vector per run.
    std::vector<std::vector<std::string>> runs(const std::string& name) const;
    // PATH with the folder first.
    const std::string& path_value() const { return stand_ins_.path_value(); }
    bed::EnvChange path() const { return {"PATH", path_value()}; }
    const std::filesystem::path& dir() const { return stand_ins_.dir(); }

  private:
    scratch::StandInPath stand_ins_{scratch::Search::then_inherited, scratch::Apply::children};
};

}  // namespace e2e
