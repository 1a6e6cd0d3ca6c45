#pragma once

// The one place where exceptions stop. Nothing may unwind into the GTK main loop, a C callback
// or the end of a thread, so every such edge runs its body through `guarded`, which logs what
// was caught before it returns. The log goes to standard error until a module with a logging
// system of its own (desk_app: GLib's g_critical) installs its sink.

#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace desk {

// Where caught faults are reported: `where` names the edge, `what` the exception.
using FaultSink = void (*)(std::string_view where, std::string_view what) noexcept;

namespace detail {
inline std::atomic<FaultSink> fault_sink{nullptr};
}

inline void set_fault_sink(FaultSink sink) {
    detail::fault_sink.store(sink);
}

inline void report_fault(std::string_view where, std::string_view what) noexcept {
    if (FaultSink sink = detail::fault_sink.load()) {
        sink(where, what);
        return;
    }
    std::fprintf(stderr, "%.*s: unexpected fault: %.*s\n", int(where.size()), where.data(),
                 int(what.size()), what.data());
    std::fflush(stderr);
}

// What `catch_fault` stopped: the message of a std::exception, nothing for another type.
struct CaughtFault {
    std::optional<std::string> message;
};

// Runs `body` (which returns nothing); an exception is reported and given back.
template <class Body>
std::optional<CaughtFault> catch_fault(std::string_view where, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
        return std::nullopt;
    } catch (const std::exception& error) {
        report_fault(where, error.what());
        return CaughtFault{std::string(error.what())};
    } catch (...) {
        report_fault(where, "an exception of unknown type");
        return CaughtFault{};
    }
}

// Runs `body`; an exception is reported and gives false.
template <class Body>
bool guarded(std::string_view where, Body&& body) noexcept {
    return !catch_fault(where, std::forward<Body>(body));
}

}  // namespace desk
