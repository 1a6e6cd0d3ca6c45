// The event group: pages emit events to every listener or to one window's, and listen to them.

#include <string>

#include "desk/app/event_hub.hpp"
#include "desk/commands/group_support.hpp"

namespace desk::commands {

namespace {

// The event name argument, checked against the framework's rule for event names.
Result<std::string> event_name_arg(const Invocation& call) {
    // The name is checked before any of the handlers below use it, so an invalid one reaches
    // neither the hub nor the application.
    DESK_TRY(name, call.string_arg("event"));
    if (!events::valid_event_name(name)) {
        return unexpected(call.arguments().error("event", events::kInvalidEventName));
    }
    return name;
}

// The page chooses the handler id and gets the same number back on success; it passes that number
// as "eventId" to stop listening.
Result<Json> listen(const Invocation& call) {
    DESK_TRY(event, event_name_arg(call));
    DESK_TRY(id, call.u64_arg("handler"));
    DESK_TRY(window, call.calling_window());
    DESK_TRY(events::listen(call, window, std::move(event), id));
    return Json(id);
}

// No result of the removal is looked at, so the answer is null once the arguments and the calling
// window are good.
Result<Json> unlisten(const Invocation& call) {
    DESK_TRY(event, event_name_arg(call));
    DESK_TRY(id, call.u64_arg("eventId"));
    DESK_TRY(window, call.calling_window());
    events::unlisten(call, window, event, id);
    return Json(nullptr);
}

// A missing payload is sent as JSON null, so listeners get a value either way.
Result<Json> emit(const Invocation& call) {
    DESK_TRY(event, event_name_arg(call));
    DESK_TRY(payload, call.optional_json_arg("payload"));
    DESK_TRY(call.app().emit(event, payload.value_or(Json(nullptr))));
    return Json(nullptr);
}

// The target is read before the event name, so when both are bad the error is about the target.
// Whatever error the application's emit_to gives becomes the answer.
Result<Json> emit_to(const Invocation& call) {
    DESK_TRY(target, call.string_arg("target"));
    DESK_TRY(event, event_name_arg(call));
    DESK_TRY(payload, call.optional_json_arg("payload"));
    DESK_TRY(call.app().emit_to(target, event, payload.value_or(Json(nullptr))));
    return Json(nullptr);
}

}  // namespace

// These qualified names are what callers use, so renaming one breaks the pages that call it.
void add_event_group(Registry& registry) {
    registry.add("event.emit", answering(emit));
    registry.add("event.emit_to", answering(emit_to));
    registry.add("event.listen", answering(listen));
    registry.add("event.unlisten", answering(unlisten));
}

}  // namespace desk::commands
