#pragma once

// The framework's own command groups, for the application's builder:
// `builder.command_groups(desk::commands::add_core_groups)`.

#include "desk/app/command_registry.hpp"

namespace desk::commands {

using Registry = CommandRegistry;
using Handler = CommandHandler;

// The event group: event.emit, event.emit_to, event.listen, event.unlisten.
void add_event_group(Registry& registry);

// Every command group the framework implements.
void add_core_groups(Registry& registry);

}  // namespace desk::commands
