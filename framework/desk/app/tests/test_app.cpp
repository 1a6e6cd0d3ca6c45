/*
 * Builds the application that the end-to-end tests run in process and gives them a way to hear
 * back from its pages. The description grants a fixed set of commands, the handler answers them,
 * and the "report" command puts page values into a shared store where a test can wait for them.
 * That store is guarded by one mutex, and the handler holds it by reference, so it must outlive
 * the handler. A separate thread bounds how long a run may last.
 */
#include "test_app.hpp"

#include <stdexcept>
#include <thread>

#include "desk/assets/brotli_compress.hpp"

namespace desk::testing {

// A second report under the same name replaces the first. All waiters are woken, since each may be
// waiting for a different name.
void Reports::put(const std::string& name, Json value) {
    std::lock_guard lock(mutex);
    values[name] = std::move(value);
    changed.notify_all();
}

// Returns a copy made under the lock. A reported JSON null is a value here, and only a name never
// reported gives nullopt.
std::optional<Json> Reports::get(const std::string& name) {
    std::lock_guard lock(mutex);
    auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional<Json>(it->second);
}

std::optional<Json> Reports::wait(const std::string& name, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    // The predicate is checked before sleeping, so a report that came earlier returns at once, and
    // a wake-up for another name goes back to waiting.
    if (!changed.wait_for(lock, timeout, [&] { return values.count(name) != 0; })) {
        return std::nullopt;
    }
    return values[name];
}

AppDescription test_description(std::vector<std::pair<std::string, std::string>> assets) {
    AppDescription description;
    description.product_name = "Desk Test";
    description.version = "1.0.0";
    description.identifier = "ir.desk.test";
    description.global_page_interface = PageInterface::On;
    description.default_window_icon.width = 2;
    description.default_window_icon.height = 2;
    // 2 x 2 pixels with 4 bytes each make 16 bytes; a change of size must change this too.
    description.default_window_icon.rgba = std::string(16, '\x7f');
    for (auto& [key, text] : assets) {
        description.assets.add(key, brotli_compress(text));
    }

    access::ManifestTable manifests = access::framework_manifests();
    access::OwnerManifest own;
    // A copy, so that "not_granted" gets permissions in the manifest while the capability below,
    // built from kGrantedCommands, leaves it out.
    std::vector<std::string> commands = kGrantedCommands;
    commands.push_back("not_granted");
    for (const auto& command : commands) {
        auto [allow, deny] = access::app_command_permissions(command);
        own.permissions.emplace(allow.identifier, allow);
        own.permissions.emplace(deny.identifier, deny);
    }
    manifests.emplace(std::string(access::kAppOwner), own);

    access::Capability capability;
    capability.identifier = "test";
    capability.windows = {"main", "granted-*"};
    capability.local = access::LocalPages::Granted;
    capability.remote_urls = {"https://app.talvo.ir"};
    // A group command outside the default sets has a permission but no handler: granted here, it
    // reaches the framework's not-found refusal.
    capability.permissions = {"core:default", "core:window:allow-set-size"};
    for (const auto& command : kGrantedCommands) {
        capability.permissions.push_back(access::app_command_permissions(command).first.identifier);
    }
    // Must run before the manifests are moved into the description, because it still reads them.
    auto tables = access::resolve_capability(capability, manifests);
    if (!tables) {
        throw std::runtime_error("capability: " + tables.error().message);
    }
    description.permissions = std::move(manifests);
    description.tables = std::move(tables).value();
    return description;
}

// Returns true for a name it handled, even when the answer is a refusal, and false for an unknown
// one such as "granted_unknown".
InvokeHandler test_handler(Reports& reports, bool exit_on_done) {
    return [&reports, exit_on_done](const Invocation& call) {
        const std::string& name = call.command();
        if (name == "echo") {
            {
                // The counter shares the store's mutex, which is released before the call is
                // answered.
                std::lock_guard lock(reports.mutex);
                ++reports.echo_calls;
            }
            call.resolve(call.args().value("value", Json()));
        } else if (name == "fail") {
            call.reject("plain words");
        } else if (name == "needs_string" || name == "not_granted") {
            answer(call, call.string_arg("name"));
        } else if (name == "origin") {
            const auto& origin = call.origin();
            call.resolve(origin.kind == access::CallOrigin::Kind::Local
                             ? std::string("local")
                             : "remote:" + origin.address.href());
        } else if (name == "report") {
            auto key = call.string_arg("name");
            if (!key) {
                call.reject(key.error());
                return true;
            }
            // Stored before the answer and before a possible exit, so the value is already there
            // when the page or the test goes on.
            reports.put(*key, call.args().value("value", Json()));
            call.resolve(nullptr);
            if (*key == "done" && exit_on_done) {
                call.app().exit(0);
            }
        } else if (name == "emit_ping") {
            auto sent = call.app().emit("test:ping", Json{{"n", 1}});
            if (sent) {
                call.resolve(nullptr);
            } else {
                call.reject(sent.error().message);
            }
        } else if (name == "task_throws") {
            // A task on the runtime whose blocking work throws: the join reports it.
            App app = call.app();
            // The task copies the call and the app because the handler returns before the answer
            // is given.
            app.tasks().spawn([call, app] {
                auto work =
                    app.tasks().spawn_blocking([]() -> int { throw std::runtime_error("boom"); });
                auto joined = work.join();
                if (joined) {
                    call.resolve(*joined);
                } else {
                    call.reject("worker: " + joined.error().message);
                }
            });
        } else {
            return false;
        }
        return true;
    };
}

struct Watchdog::State {
    std::mutex mutex;
    std::condition_variable stop;
    bool stopped = false;
    std::thread thread;
};

// The thread holds its own share of the state. It may run before the assignment to state_->thread
// is complete, so its body must not touch that field.
Watchdog::Watchdog(App app, std::chrono::milliseconds timeout, int code)
    : state_(std::make_shared<State>()) {
    state_->thread = std::thread([state = state_, app, timeout, code] {
        std::unique_lock lock(state->mutex);
        if (!state->stop.wait_for(lock, timeout, [&] { return state->stopped; })) {
            app.exit(code);
        }
    });
}

// Setting the flag under the mutex keeps the thread from missing it between its check and its
// sleep. After the join the thread can no longer end the application.
Watchdog::~Watchdog() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
    }
    state_->stop.notify_all();
    state_->thread.join();
}

}  // namespace desk::testing
