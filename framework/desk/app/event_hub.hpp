#pragma once

// Events to pages: listener registrations per document and delivery into the listening
// documents. Used by App::emit/emit_to and the event command group.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desk/app/app.hpp"
#include "desk/app/invocation.hpp"
#include "desk/app/window.hpp"
#include "desk/core/result.hpp"

namespace desk {
// Main thread: evaluates the dispatch call in every listening document of the windows labelled
// `label`, or of every window.
void deliver_event(App::Impl& app, const std::optional<std::string>& label,
                   const std::string& event, const std::string& payload_text);
}  // namespace desk

namespace desk::events {

inline constexpr std::string_view kInvalidEventName =
    "event names may hold only letters, digits, '-', '/', ':' and '_'";

// Letters, digits, "-", "/", ":" and "_", at least one.
bool valid_event_name(std::string_view name);

// Registers listener `id` for `event` in the document that made `call`, in its window (main
// thread). Its events go to that document only.
Result<void> listen(const Invocation& call, const Window& window, std::string event,
                    std::uint64_t id);
void unlisten(const Invocation& call, const Window& window, std::string_view event,
              std::uint64_t id);

}  // namespace desk::events
