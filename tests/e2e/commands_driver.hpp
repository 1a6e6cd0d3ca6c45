#pragma once

// A page that the test drives one step at a time, so that a test can call a command from the
// page, then look at the window from outside, then call the next one.
//
// The page polls the portal for "/__step<its path>/<n>" (1, 2, ...). When the test scripts that
// path, the page runs the answer's text as the body of an async function with `invoke(name,
// args)` and `listen(event, handler)` in scope and reports {page, step, value} or
// {page, step, error}. Once loaded, before the first step, it reports {page, ready: true, ...}
// with the page globals that the shell set. The page's script is tests/pages/driven/page.js.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bed/portal.hpp"
#include "e2e.hpp"

namespace e2e {

// Serves the driven page at `path` (query ignored) and drives it.
class DrivenPage {
  public:
    DrivenPage(bed::Portal& portal, std::string path) : portal_(portal), path_(std::move(path)) {}

    bool serve() { return serve_report_page(portal_, path_, "", {"/driven/page.js"}); }

    // The page's ready report, once it has come.
    std::optional<nlohmann::json> wait_ready(std::chrono::milliseconds timeout) {
        return wait_report(portal_, timeout, [&](const nlohmann::json& r) {
            return r.is_object() && r.value("page", "") == path_ && r.contains("ready");
        });
    }

    // Hands `body` to the page as its next step without waiting; the step's number.
    int send(std::string_view body) {
        const int step = ++steps_;
        portal_.script({{"path", "/__step" + path_ + "/" + std::to_string(step)},
                        {"method", "GET"},
                        {"body", std::string(body)},
                        {"headers", {{"content-type", "text/plain; charset=utf-8"}}}});
        return step;
    }

    // Runs `body` in the page and waits for its report: {"value": ...} or {"error": "..."}.
    std::optional<nlohmann::json> run(
        std::string_view body, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const int step = send(body);
        return wait_report(portal_, timeout, [&](const nlohmann::json& r) {
            return r.is_object() && r.value("page", "") == path_ && r.value("step", 0) == step;
        });
    }

    // Calls `name` with `args` from the page.
    std::optional<nlohmann::json> invoke(
        const std::string& name, const nlohmann::json& args,
        std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return run("return await invoke(" + nlohmann::json(name).dump() + ", " + args.dump() + ");",
                   timeout);
    }

    const std::string& path() const { return path_; }

  private:
    bed::Portal& portal_;
    std::string path_;
    int steps_ = 0;
};

}  // namespace e2e
