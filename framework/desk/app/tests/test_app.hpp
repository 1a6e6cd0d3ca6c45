#pragma once

// A small in-process application for the framework's end-to-end tests: a description with a
// capability for the test's windows and origins, a handler with a few commands, and the reports
// that its pages send back.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desk/app/app.hpp"

namespace desk::testing {

// Commands of the test handler; "not_granted" has a handler but no grant.
inline const std::vector<std::string> kGrantedCommands = {
    "echo",   "fail",   "granted_unknown", "needs_string",
    "origin", "report", "emit_ping",       "task_throws"};

struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Json> values;
    int echo_calls = 0;

    void put(const std::string& name, Json value);
    std::optional<Json> get(const std::string& name);
    // Waits until `name` was reported.
    std::optional<Json> wait(const std::string& name, std::chrono::milliseconds timeout);
};

// Window labels "main" and "granted-*"; local pages and https://app.talvo.ir.
AppDescription test_description(std::vector<std::pair<std::string, std::string>> assets = {});

// The handler of the commands above. "report" stores into `reports`; when "done" arrives and
// `exit_on_done` is set the application exits with 0.
InvokeHandler test_handler(Reports& reports, bool exit_on_done);

// Ends the application with `code` when it still runs after `timeout`.
class Watchdog {
  public:
    Watchdog(App app, std::chrono::milliseconds timeout, int code = 99);
    ~Watchdog();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace desk::testing
