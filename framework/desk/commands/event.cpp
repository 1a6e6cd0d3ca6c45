// The event group: pages emit events to every listener or to one window's, and listen to them.

#include <string>

#include "desk/app/app.hpp"
#include "desk/app/event_hub.hpp"
#include "desk/app/invocation.hpp"
#include "desk/commands/registry.hpp"

namespace desk::commands {

namespace {

// The event name argument, checked against the framework's rule for event names.
Result<std::string, std::string> event_name_arg(const Invocation& call) {
    auto name = call.string_arg("event");
    if (!name) {
        return name;
    }
    if (!events::valid_event_name(*name)) {
        return unexpected(argument_error(call.command(), "event", events::kInvalidEventName));
    }
    return name;
}

void listen(const Invocation& call) {
    auto event = event_name_arg(call);
    if (!event) {
        return call.reject(std::move(event).error());
    }
    auto id = call.optional_u64_arg("handler");
    if (!id) {
        return call.reject(std::move(id).error());
    }
    if (!*id) {
        return call.reject(
            argument_error(call.command(), "handler", "missing required key handler"));
    }
    auto window = call.calling_window();
    if (!window) {
        return call.reject(std::move(window).error());
    }
    auto registered = events::listen(call, *window, std::move(event).value(), **id);
    if (!registered) {
        return call.reject(registered.error().message);
    }
    call.resolve(Json(**id));
}

void unlisten(const Invocation& call) {
    auto event = event_name_arg(call);
    if (!event) {
        return call.reject(std::move(event).error());
    }
    auto id = call.optional_u64_arg("eventId");
    if (!id) {
        return call.reject(std::move(id).error());
    }
    if (!*id) {
        return call.reject(
            argument_error(call.command(), "eventId", "missing required key eventId"));
    }
    auto window = call.calling_window();
    if (!window) {
        return call.reject(std::move(window).error());
    }
    events::unlisten(call, *window, *event, **id);
    call.resolve(nullptr);
}

void emit(const Invocation& call) {
    auto event = event_name_arg(call);
    if (!event) {
        return call.reject(std::move(event).error());
    }
    auto payload = call.optional_json_arg("payload");
    if (!payload) {
        return call.reject(std::move(payload).error());
    }
    auto sent = call.app().emit(*event, payload->value_or(Json(nullptr)));
    if (!sent) {
        return call.reject(sent.error().message);
    }
    call.resolve(nullptr);
}

void emit_to(const Invocation& call) {
    auto target = call.string_arg("target");
    if (!target) {
        return call.reject(std::move(target).error());
    }
    auto event = event_name_arg(call);
    if (!event) {
        return call.reject(std::move(event).error());
    }
    auto payload = call.optional_json_arg("payload");
    if (!payload) {
        return call.reject(std::move(payload).error());
    }
    auto sent = call.app().emit_to(*target, *event, payload->value_or(Json(nullptr)));
    if (!sent) {
        return call.reject(sent.error().message);
    }
    call.resolve(nullptr);
}

}  // namespace

void add_event_group(Registry& registry) {
    registry.add("event.emit", emit);
    registry.add("event.emit_to", emit_to);
    registry.add("event.listen", listen);
    registry.add("event.unlisten", unlisten);
}

}  // namespace desk::commands
